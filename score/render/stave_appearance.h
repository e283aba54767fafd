// Whether a drawn stave of the shown page is the first appearance of its
// channel in the score: nothing but the structural markers stand before
// the page in its channel, and no earlier stave of the page shows it. The
// score editor asks it of staves that take their full name and their
// starting signs.
#pragma once

// n: the stave's row on the page (its channel is buttstave[n]).
bool isstartstave(int n);
// isstartstave for every stave of the joined group (brace or bracket) that
// row n belongs to.
bool isstartgroup(int n);
