// The product executable: takes no options and reads nothing of its own from the environment.
#include "shell.h"

int main() { torvanel::run_desktop_shell(); }
