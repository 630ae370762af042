#include "sql_scan.h"

namespace dbe {

std::atomic<bool> refuseHelperThreads{false};

} // namespace dbe
