#include "editor/Version.h"

#include <exception>
#include <iostream>

int main()
{
    try {
        std::cout << "Vokra Spyre · Kitmoor " << kitmoor::ProductVersion << '\n';
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
}
