/*
 * Exercises the operations that edit an AiConfig in memory: adding, copying, renaming, deleting
 * and promoting models, and resolving which one serves a role or an app. A model is known by name;
 * the principal lives in llm under its label, and the others are entries in ias. The maps por_rol
 * and por_app refer to models by that same name, so an edit has to keep them in step with it.
 * Lookups give access to the stored settings themselves, which is why several tests compare
 * addresses and not contents.
 */
#include <gtest/gtest.h>

#include "oskel_config/ai.h"
#include "oskel_config/config.h"

namespace oskel_config {
namespace AYLLU_ARCHIVO_PRUEBA {

// Gives each entry a backend derived from its name, so A holds "b-A" and settings can be told
// apart after a swap. Entries are pushed directly, without the uniqueness rules of agregar_ia,
// which lets a test create a name clash.
AiConfig with_entries(std::initializer_list<const char*> names) {
  AiConfig ai = suite_default_ai();
  for (const char* name : names)
    ai.ias.push_back({name, {std::string("b-") + name, "", "", "", ""}});
  return ai;
}

std::vector<std::string> entry_names(const AiConfig& ai) {
  std::vector<std::string> names;
  for (const auto& entry : ai.ias) names.push_back(entry.nombre);
  return names;
}

TEST(AiEditTest, LabelsNamesAndFreshNames) {
  AiConfig ai;
  EXPECT_EQ(ai.principal_label(), "principal");
  EXPECT_EQ(ai.nombres(), std::vector<std::string>{"principal"});
  EXPECT_EQ(ai.agregar_ia(), "IA");
  EXPECT_EQ(ai.agregar_ia(), "IA 2");
  EXPECT_EQ(ai.agregar_ia(), "IA 3");
  // A blank request falls back to the base "IA", whose first free form is now "IA 4". Names are
  // trimmed before the comparison, and the principal's label counts as taken.
  EXPECT_EQ(ai.nombre_ia_unico("   "), "IA 4");
  EXPECT_EQ(ai.nombre_ia_unico(" X "), "X");
  EXPECT_EQ(ai.nombre_ia_unico("principal"), "principal 2");
  // The stored name keeps its spaces; the label is trimmed when it is read.
  ai.principal_nombre = "  Jefe ";
  EXPECT_EQ(ai.principal_label(), "Jefe");
  EXPECT_EQ(ai.nombres(), (std::vector<std::string>{"Jefe", "IA", "IA 2", "IA 3"}));
}

TEST(AiEditTest, TheLabelShadowsAnEntryOfTheSameName) {
  AiConfig ai = with_entries({"principal"});
  // The label is looked up before the entries, so an entry with the same name cannot be reached by
  // name, and edits aimed at it land on the principal.
  EXPECT_EQ(ai.por_nombre("principal"), &ai.llm);
  EXPECT_TRUE(ai.set_ia_campo("principal", "model", "m"));
  EXPECT_EQ(ai.llm.model, "m");
  EXPECT_EQ(ai.ias[0].settings.model, "");
  ai.por_rol["r"] = "principal";
  EXPECT_EQ(&ai.resolve("r", std::nullopt), &ai.llm);
  // The principal can be neither deleted nor promoted again, and the refusal leaves the entry of
  // the same name in place.
  EXPECT_FALSE(ai.eliminar_ia("principal"));
  EXPECT_FALSE(ai.hacer_principal("principal"));
  EXPECT_EQ(ai.ias.size(), 1u);
}

TEST(AiEditTest, Duplicate) {
  AiConfig ai = suite_default_ai();
  // The copy goes to the end of ias under a fresh name, numbered from 2 once "principal copia" is
  // taken.
  EXPECT_EQ(ai.duplicar_ia("principal"), std::optional<std::string>("principal copia"));
  EXPECT_EQ(ai.ias.back().settings.backend, "deepseek");
  EXPECT_EQ(ai.duplicar_ia("principal"), std::optional<std::string>("principal copia 2"));
  EXPECT_EQ(ai.duplicar_ia("nadie"), std::nullopt);
  EXPECT_EQ(ai.ias.size(), 2u);
}

TEST(AiEditTest, DeleteRemovesTheMappingsToTheModel) {
  AiConfig ai = with_entries({"A", "B"});
  ai.principal_nombre = "P";
  // Only mappings to the deleted name go: r1 and a1 pointed at A, while r2 and a2 name models that
  // remain.
  ai.por_rol = {{"r1", "A"}, {"r2", "B"}};
  ai.por_app = {{"a1", "A"}, {"a2", "P"}};
  EXPECT_TRUE(ai.eliminar_ia("A"));
  EXPECT_EQ(entry_names(ai), std::vector<std::string>{"B"});
  EXPECT_EQ(ai.por_rol, (std::map<std::string, std::string>{{"r2", "B"}}));
  EXPECT_EQ(ai.por_app, (std::map<std::string, std::string>{{"a2", "P"}}));
  EXPECT_EQ(ai.principal_nombre, "P");
  EXPECT_FALSE(ai.eliminar_ia("A"));
  EXPECT_FALSE(ai.eliminar_ia("P"));
  // A name that is a view into the entry being removed.
  EXPECT_TRUE(ai.eliminar_ia(ai.ias[0].nombre));
  EXPECT_TRUE(ai.ias.empty());
}

TEST(AiEditTest, Rename) {
  AiConfig ai = with_entries({"A", "B"});
  ai.por_rol = {{"r", "principal"}, {"s", "A"}};
  ai.por_app = {{"x", "principal"}};
  // Renaming the principal works through its default label, and mappings that used that label are
  // rewritten to the trimmed new name.
  EXPECT_TRUE(ai.renombrar_ia("principal", "  Main "));
  EXPECT_EQ(ai.principal_nombre, "Main");
  EXPECT_EQ(ai.por_rol.at("r"), "Main");
  EXPECT_EQ(ai.por_app.at("x"), "Main");
  // A model's own name does not count as a clash, so this succeeds without changing anything.
  EXPECT_TRUE(ai.renombrar_ia("A", "A"));
  EXPECT_EQ(entry_names(ai), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(ai.renombrar_ia("A", "B"));
  EXPECT_FALSE(ai.renombrar_ia("A", "Main"));
  EXPECT_FALSE(ai.renombrar_ia("A", " \t"));
  EXPECT_FALSE(ai.renombrar_ia("nadie", "Z"));
  EXPECT_EQ(entry_names(ai), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(ai.renombrar_ia("A", "C"));
  EXPECT_EQ(ai.por_rol.at("s"), "C");
}

TEST(AiEditTest, SetField) {
  AiConfig ai = with_entries({"A"});
  EXPECT_TRUE(ai.set_ia_campo("A", "backend", "  "));
  // The value is stored as given, without trimming; is_set does the trimming, so a blank backend
  // counts as unset.
  EXPECT_EQ(ai.ias[0].settings.backend, "  ");
  EXPECT_FALSE(ai.ias[0].settings.is_set());
  for (const char* field : {"model", "api_key", "endpoint"})
    EXPECT_TRUE(ai.set_ia_campo("A", field, "v")) << field;
  EXPECT_EQ(ai.ias[0].settings, (LlmSettings{"  ", "v", "v", "v", ""}));
  // Of the five settings alcance is not editable here, and field names must match in case.
  EXPECT_FALSE(ai.set_ia_campo("A", "alcance", "v"));
  EXPECT_FALSE(ai.set_ia_campo("A", "Model", "v"));
  EXPECT_FALSE(ai.set_ia_campo("nadie", "model", "v"));
}

TEST(AiEditTest, MakePrincipalTradesPlaces) {
  AiConfig ai = with_entries({"A", "B", "C"});
  // Copies, because the call exchanges both settings in place.
  LlmSettings former = ai.llm;
  LlmSettings b = ai.ias[1].settings;
  ai.por_rol = {{"r", "B"}};
  EXPECT_TRUE(ai.hacer_principal("B"));
  EXPECT_EQ(ai.principal_nombre, "B");
  EXPECT_EQ(ai.llm, b);
  // The former principal takes B's slot under its old label, so the order of the other entries
  // holds. The mapping to "B" needs no rewrite, since that name now belongs to the principal.
  EXPECT_EQ(entry_names(ai), (std::vector<std::string>{"A", "principal", "C"}));
  EXPECT_EQ(ai.ias[1].settings, former);
  EXPECT_EQ(ai.por_rol.at("r"), "B");
  EXPECT_FALSE(ai.hacer_principal("nadie"));
}

TEST(AiEditTest, Resolve) {
  AiConfig ai = with_entries({"A", "B"});
  ai.por_app = {{"app", "borrado"}, {"otra", "B"}};
  ai.por_rol = {{"rol", "A"}, {"blanco", "  "}};
  // An app mapping wins over a role mapping even when its model no longer exists: "borrado" falls
  // to the principal, not to the role's A. Only an app without a mapping leaves the choice to the
  // role.
  EXPECT_EQ(&ai.resolve("rol", "app"), &ai.llm);
  EXPECT_EQ(&ai.resolve("rol", "otra"), &ai.ias[1].settings);
  EXPECT_EQ(&ai.resolve("rol", std::nullopt), &ai.ias[0].settings);
  EXPECT_EQ(&ai.resolve("rol", "sin mapa"), &ai.ias[0].settings);
  EXPECT_EQ(&ai.resolve(std::nullopt, std::nullopt), &ai.llm);
  EXPECT_EQ(&ai.resolve("blanco", std::nullopt), &ai.llm);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace oskel_config
