/*
 * Hands the command line to runVorlan and returns its result.
 */
#include "driver/run.h"

int main(int argc, char** argv) { return vorlan::runVorlan(argc, argv); }
