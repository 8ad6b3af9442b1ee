// Where the C library starts a program (the tests, the sanitizer build): its
// environment, for Environment(), and the name it was run by (AT_EXECFN).
#include <sys/auxv.h>

extern "C" {
extern char** environ;
char** KevaEnvironment = environ;
const char* KevaExecName = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
}
