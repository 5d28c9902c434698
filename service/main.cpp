// Zentor: the device service.
#include "service/ServiceShell.h"

int main(int argc, char** argv) { return kavro::service::RunServiceProgram(argc, argv); }
