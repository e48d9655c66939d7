// Arguments reach main as typed. MinGW-w64's runtime can expand wildcards
// in them, which would turn the help switch "?" into any one-character file
// name in the current directory.
extern "C" {
int _dowildcard = 0;
}
