// Facts about the process's standard output that decide how a failed write is told.
#pragma once

// True when standard output is a pipe whose reading end has been closed: the reader (head,
// grep -q, a pager that was quit) has gone and will read nothing more.
bool StandardOutputReaderGone();
