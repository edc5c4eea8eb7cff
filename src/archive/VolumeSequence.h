// The switch from one volume of a multi-volume archive to the next.
#pragma once

class Archive;
class DataPipe;

// Closes the current volume, opens the next one (asking the user when it is not where its name
// says), checks it, logs the switch and positions the archive on the continuation block. With a
// pipe, the pipe's per-part fields are reloaded for the continuation. On failure the previous
// volume is open again at its old position and the result is false.
bool SwitchToNextVolume(Archive& archive, DataPipe* pipe, char command);
