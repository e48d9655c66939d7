// How the C run-time library behaves in the Windows executable.

// Arguments reach main as typed. A MinGW-w64 runtime configured to expand
// wildcards in them would turn the help switch "?" into any one-character
// file name in the current directory; this says no whatever the default.
extern "C" {
int _dowildcard = 0;
}
