#include <cstdio>

int main() {
  std::puts("arrowsong");
  return 0;
}
