// The rostavia program: RostaviaApp in every mode of the hosting layer (serve, server,
// connector, worker) and its own commands.
#include "app/rostavia_application.h"
#include "host/sys/system.h"
#include "hosting/program.h"

int main(int argc, char** argv) {
  host::sys::keepFreedHeap();
  return hosting::runProgram(app::rostaviaApplication(), argc, argv);
}
