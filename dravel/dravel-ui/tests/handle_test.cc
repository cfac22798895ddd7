// The task handle: one thread per job, messages in the order they were sent, and the two
// variants that serve code without an event loop.
#include <dravel_ui/handle.h>
#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <thread>

#include "app_prueba.h"
#include "falsos.h"
#include "runtime.h"

namespace dravel_ui {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::AppPrueba;
using Msg = AppPrueba::Msg;

TEST(Handle, JobsRunTogetherAndTheirMessagesArriveAsSent) {
  prueba::RuntimeFalso<AppPrueba> f;
  Runtime& runtime = f.runtime;
  prueba::LoopFalso& loop = f.loop;
  runtime.resumed(loop);

  // The first job waits for the second to have sent its message: they must run at once.
  std::promise<void> segundo_enviado;
  std::shared_future<void> enviado = segundo_enviado.get_future().share();
  Handle<Msg> handle(*runtime.handle);
  handle.spawn([enviado] {
    enviado.wait();
    return Msg{"primero"};
  });
  handle.spawn([] { return Msg{"segundo"}; });
  ASSERT_TRUE(loop.despertador->esperar(1));
  segundo_enviado.set_value();
  ASSERT_TRUE(loop.despertador->esperar(2));
  EXPECT_EQ(loop.bombear(runtime), 2);
  EXPECT_EQ(f.model().recibidos, (std::vector<std::string>{"segundo", "primero"}));
}

TEST(Handle, DiscardRunsTheJobAndDropsItsMessage) {
  std::promise<std::thread::id> hilo;
  auto visto = hilo.get_future();
  Handle<Msg>::discard().spawn([&hilo] {
    hilo.set_value(std::this_thread::get_id());
    return Msg{"nadie"};
  });
  ASSERT_EQ(visto.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(visto.get(), std::this_thread::get_id());
}

TEST(Handle, CallbackGetsEachMessageOnTheJobsThread) {
  struct Llamada {
    std::string texto;
    std::thread::id hilo;
  };
  std::mutex mutex;
  std::vector<Llamada> llamadas;
  std::latch dos(2);
  auto handle = Handle<Msg>::callback([&](Msg m) {
    {
      std::lock_guard lock(mutex);
      llamadas.push_back({m.texto, std::this_thread::get_id()});
    }
    dos.count_down();
  });
  EXPECT_EQ(handle.core().variante(), AnyHandle::Variante::Callback);
  handle.spawn([] { return Msg{"a"}; });
  handle.spawn([] { return Msg{"b"}; });
  dos.wait();
  ASSERT_EQ(llamadas.size(), 2u);
  for (const Llamada& l : llamadas) EXPECT_NE(l.hilo, std::this_thread::get_id());
  EXPECT_NE(llamadas[0].texto, llamadas[1].texto);
}

TEST(Handle, SendAfterTheLoopEndedIsDroppedWithoutWake) {
  auto [emisor, receptor] = Canal::crear();
  auto despertador = std::make_shared<prueba::DespertadorFalso>();
  EventLoopProxy proxy(emisor, despertador);
  EXPECT_TRUE(proxy.send_event(user_event::Wake{}));
  EXPECT_EQ(despertador->veces(), 1);
  receptor.cerrar();

  std::promise<void> hecho;
  auto fin = hecho.get_future();
  // The job's thread tries to send after the loop is gone; the callback variant tells the
  // test when the proxy's own attempt is over.
  Handle<Msg> handle(AnyHandle::proxy(proxy));
  handle.spawn([proxy, &hecho] {
    EXPECT_FALSE(proxy.send_event(user_event::Wake{}));
    hecho.set_value();
    return Msg{"tarde"};
  });
  ASSERT_EQ(fin.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(despertador->veces(), 1);
  EXPECT_FALSE(receptor.tomar());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_ui
