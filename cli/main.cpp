#include <cstdio>

int main()
{
    std::fputs("carrowick-migrate: the migration is not built yet\n", stderr);
    return 1;
}
