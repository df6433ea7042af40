/* What the machine allows a program that sleeps 3 ms at a time: plain relative sleeps of 3 ms
 * for the given number of seconds, wall time divided by what was asked. With a second
 * argument, the kernel's default timer slack (50 us) is kept; otherwise the thread asks for
 * 1 ns, as the programs do. Built and run by scripts/measure.sh. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    const double spell = argc > 1 ? atof(argv[1]) : 3.0;
    if (argc <= 2)
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const struct timespec wait = {0, 3000000};
    const double start = now();
    long n = 0;
    while (now() - start < spell) {
        clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, NULL);
        ++n;
    }
    printf("%.4f\n", (now() - start) / (0.003 * (double)n));
    return 0;
}
