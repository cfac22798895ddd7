// The diagnostic line writer. Each case runs in a child process, since muting is for the
// whole process and the cases redirect standard error.
#include "dravel_hal/aviso.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace dravel_hal::aviso {
namespace AYLLU_ARCHIVO_PRUEBA {

// Runs `body` in a child with standard error on `file` (or as the body sets it) and gives
// its exit status: the body's own code, or -1 when it died of a signal.
int en_hijo(const std::function<int()>& body) {
  fflush(nullptr);
  pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string contenido(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class AvisoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dravel-aviso-XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = pattern;
  }
  void TearDown() override { unlink(path_.c_str()); }
  // Points standard error at the file; inside the child.
  bool a_archivo() const {
    int fd = open(path_.c_str(), O_WRONLY | O_TRUNC);
    return fd >= 0 && dup2(fd, STDERR_FILENO) >= 0 && close(fd) == 0;
  }
  std::string path_;
};

TEST_F(AvisoTest, WritesWholeLinesWithTheirValues) {
  ASSERT_EQ(en_hijo([&] {
              if (!a_archivo()) return 10;
              escribir("dravel-hal: backend {} pedido por {}", "Vulkan", "DRAVEL_GPU_BACKEND");
              escribir("{}", "");
              escribir("{:.1f}% del frame {}x{}", 12.34f, 1040, 680);
              return enmudecido() ? 11 : 0;
            }),
            0);
  EXPECT_EQ(
      contenido(path_),
      "dravel-hal: backend Vulkan pedido por DRAVEL_GPU_BACKEND\n\n12.3% del frame 1040x680\n");
}

// Without the writer's care a closed pipe would end the process with SIGPIPE. The first
// failed line mutes the process; later lines, from any thread, write nothing.
TEST_F(AvisoTest, AClosedPipeMutesLaterLinesWithoutACrash) {
  ASSERT_EQ(en_hijo([&] {
              int ends[2];
              if (pipe(ends) != 0) return 10;
              close(ends[0]);
              dup2(ends[1], STDERR_FILENO);
              close(ends[1]);
              escribir("se pierde {}", 1);
              if (!enmudecido()) return 11;
              if (!a_archivo()) return 12;
              std::thread([] { escribir("tampoco {}", 2); }).join();
              escribir("ni esta");
              return 0;
            }),
            0);
  EXPECT_EQ(contenido(path_), "");
}

// A full disk loses the one line; the next line is tried and written.
TEST_F(AvisoTest, AFailedWriteLosesOnlyThatLine) {
  ASSERT_EQ(en_hijo([&] {
              int full = open("/dev/full", O_WRONLY);
              if (full < 0) return 10;
              dup2(full, STDERR_FILENO);
              close(full);
              escribir("perdida");
              if (enmudecido()) return 11;
              if (!a_archivo()) return 12;
              escribir("siguiente");
              return 0;
            }),
            0);
  EXPECT_EQ(contenido(path_), "siguiente\n");
}

TEST_F(AvisoTest, ConcurrentWritersNeverInterleave) {
  constexpr int kThreads = 8, kLines = 150;
  ASSERT_EQ(en_hijo([&] {
              if (!a_archivo()) return 10;
              std::vector<std::thread> threads;
              for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([t] {
                  // Longer than the writer's stack buffer and than a pipe's atomic write.
                  const std::string body(6000 + t * 100, static_cast<char>('a' + t));
                  for (int i = 0; i < kLines; ++i) escribir("{}:{}", t, body);
                });
              for (auto& thread : threads) thread.join();
              return 0;
            }),
            0);
  std::istringstream lines(contenido(path_));
  std::map<int, int> counts;
  std::string line;
  while (std::getline(lines, line)) {
    ASSERT_GE(line.size(), 2u);
    const int t = line[0] - '0';
    ASSERT_EQ(line,
              std::to_string(t) + ":" + std::string(6000 + t * 100, static_cast<char>('a' + t)));
    ++counts[t];
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(counts[t], kLines) << t;
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_hal::aviso
