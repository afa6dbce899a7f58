// load.exe's entry point; everything else is in load.cpp.

#include "load.h"

int main(int argc, char** argv)
{
    return load_main(argc, argv);
}
