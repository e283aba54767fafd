// Transfers to the notation programs: the score is written as a score
// document into the "Transfers" folder of the music-pages folder, at the
// version the target program reads, and the program (when the settings
// name one, runtime/notation_programs.h) is started with the file. The
// shell's send commands and the audio side's direct send, which builds the
// score first, call them.
#pragma once

// Hand the score to Orvandel or to V4. A score without pages sends and
// writes nothing; every failure ends the command after at most one message
// and leaves the score in memory as it was.
void SendToOrvandel();
void SendToV4();
// Writes the transfer copy for target (1 Orvandel, 2 V4) to path,
// replacing a file of that path; true when it was written.
bool createTransferFile(const char16_t* path, unsigned target);
