/*
 * Ignores SIGXFSZ where the platform has it, so over-limit writes fail with an error instead.
 */
#include "UpdaterProcess.h"

#include <csignal>

namespace UpdaterProcess {

void ignoreFileSizeSignal()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace UpdaterProcess
