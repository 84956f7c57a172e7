#include <cstdio>

int main()
{
    std::fputs("modarc: not built yet\n", stderr);
    return 1;
}
