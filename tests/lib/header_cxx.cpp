// header_c89.c as C++: kelvane.h and its initialisers without a warning.
#include "header_c89.c"
