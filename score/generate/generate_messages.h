// Numbers of the messages score generation shows (texts in
// resources/generate.txt; the recording and loading messages are the audio
// side's, in resources/audio.txt).
#pragma once

inline constexpr short kMsgNoPageListMemory = 458;
inline constexpr short kMsgNoPageChannelMemory = 464;  // %d: the channel
inline constexpr short kMsgUncertainRhythm = 1713;     // question
inline constexpr short kMsgRecordingInProgress = 3334;
inline constexpr short kMsgWaveBeingLoaded = 3335;
inline constexpr short kMsgMakingScore = 3668;        // progress title
inline constexpr short kMsgBarsWithoutRhythm = 4031;  // question
inline constexpr short kMsgNoTrackForScore = 4081;
inline constexpr short kMsgNotesDidNotFit = 4082;
inline constexpr short kMsgPageListsFull = 4084;  // %d: the page
