// The periodic break check of long loops: keeps the window alive and honours Cancel.
#pragma once

// Does nothing during the first 100 ms after its first call in the process. After that, a
// requested break ends the process with the user-break code; otherwise one waiting window
// message is taken and dispatched.
void KeepResponsive();
