// The desktop program's one table, apart from the rest of the base's code: a
// program that links the core and never names TypeBase (kelvane-cli) carries
// no second table of 5000 slots, and the library, which compiles the core's
// sources again, leaves this one out.
#include "type_base.h"

namespace kelvane {

TypeTable TypeBase;

}  // namespace kelvane
