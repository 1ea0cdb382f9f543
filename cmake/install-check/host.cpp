// A host that only links against the installed kernel and calls into it.
#include <kelvane/kelvane.h>

#include <cstdio>

int main()
{
    klSRand(7);
    const int first = klRand();
    klSRand(7);
    if (klRand() != first) {
        std::puts("the installed kernel does not answer");
        return 1;
    }
    return 0;
}
