/*
 * Process entry point: hands argv to vireta::run and returns its exit code.
 */
#include "app/app.h"

int main(int argc, char** argv) { return vireta::run(argc, argv); }
