// A C++ program that does nothing but pull in libstdc++ the way kelvane-cli
// does (one call into it, so no linker drops it), to price the loading and
// relocation of libstdc++, libm and libgcc_s in a start. Built with
// KELVANE_WITH_IOSTREAM it also carries <iostream>'s static constructor
// (std::ios_base::Init, which makes the eight standard streams and the
// classic locale), to price that too.
#ifdef KELVANE_WITH_IOSTREAM
#include <iostream>
#endif
#include <thread>

int main() { return std::thread::hardware_concurrency() == 0 ? 1 : 0; }
