// The least a console program can do: start and end. Its start-to-exit time
// under Wine is the baseline for quenderfall.exe's.
int main() { return 0; }
