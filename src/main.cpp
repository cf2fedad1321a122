#include "shell/run.h"

int main() { return colvane::run(); }
