// Where the C library starts a program (the tests, the sanitizer build): its
// environment, for Environment(), the name it was run by (AT_EXECFN) and the
// processor's features (AT_HWCAP), for the data check.
#include <sys/auxv.h>

extern "C" {
extern char** environ;
char** KevaEnvironment = environ;
const char* KevaExecName = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
unsigned long KevaHardwareCaps = getauxval(AT_HWCAP);
}
