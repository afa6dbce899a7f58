// tivmor: the entry point. Everything it does is in the front end module.

#include "front.h"

int main(int argc, char** argv)
{
    return tivmor_main(argc, argv);
}
