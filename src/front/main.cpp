// tivmor: the entry point. Everything it does is in the front end module.

#include <new>

#include "../console/console.h"
#include "front.h"

// The front end needs little memory; when even that cannot be had, it stops
// as on any failure it cannot go on from, with exit status 50.
int main(int argc, char** argv)
{
    try {
        return tivmor_main(argc, argv);
    } catch (const std::bad_alloc&) {
        fatal_error("Not enough memory.", nullptr, CHILD_FAILED_STATUS);
    }
}
