// The targets show no dialogs. Number pictures can ask for a message from a key handler, which no target
// reaches: reaching it is a fault of the target.
#include <cstdlib>

#include "shell/msg.h"

void MSGSTOP(const QString&, const QString&) {
    std::abort();
}
