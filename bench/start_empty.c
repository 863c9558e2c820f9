/* The cheapest process there is: exec, the dynamic loader with libc alone (or,
 * linked -static, no loader at all), and exit. The start-up benchmark sets the
 * cost of every other process's start against it. */
int main(void) { return 0; }
