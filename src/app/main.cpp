// vantrel: the windowed player.
#include "app/VantrelApp.h"

int main(int argc, char** argv)
{
    return vantrel::RunVantrel(argc, argv);
}
