// E_MSG_STEP: the step carried by the hub's step and code signals.
#pragma once

enum E_MSG_STEP {
    MSG_STEP_DOWNLOAD = 1,      // code: a segment gave up; step: merged files ready, installing
    MSG_STEP_INSTALL_OK = 2,    // every runner ran and the product's executable exists
    MSG_STEP_INSTALL_FAIL = 3,  // every runner ran and the product's executable is missing
    MSG_STEP_MERGE = 4,         // every segment finished; the merge begins
};
