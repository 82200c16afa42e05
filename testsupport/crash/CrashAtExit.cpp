// A program that crashes after main returns, in a static object's destructor, as a teardown
// fault would. The test runner must report it as a failure on every platform it runs tests on.
#include <cstdio>

namespace {

struct TCrashOnDestruction {
  ~TCrashOnDestruction() {
    // Volatile both ways: the compiler neither drops the store nor puts a trap in its place.
    volatile int* volatile Nowhere = nullptr;
    *Nowhere = 1;
  }
};

TCrashOnDestruction CrashOnDestruction;

}  // namespace

int main() {
  // Out before the crash, which comes before exit would flush it: the runner's proof that the
  // program ran.
  std::puts("main returned");
  std::fflush(stdout);
  return 0;
}
