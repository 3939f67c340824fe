/*
 * Entry point: hands control to kivo::run, which never returns.
 */
#include "lib/run.h"

int main() { kivo::run(); }
