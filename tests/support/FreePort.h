// A TCP port on 127.0.0.1 for a test server.
#pragma once

// A port that was free a moment ago (0 when none could be had). Another
// process may take it before the server binds it, so callers retry a start
// that fails to bind.
int PickFreeLoopbackPort();
