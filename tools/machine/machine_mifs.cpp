#include "machine_mifs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "dmi/mifcall.h"
#include "win/machine.h"

namespace svtool {

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> MifsOf(const fs::path& folder) {
  std::vector<fs::path> mifs;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file() && e.path().extension() == ".mif") mifs.push_back(e.path());
  std::sort(mifs.begin(), mifs.end());
  return mifs;
}

// Copies the MIF onto the machine; its Windows path there, or "" on failure.
std::string PlaceOnMachine(const fs::path& mif, std::string& failure) {
  const std::string windowsPath = kFixtureMifFolder + mif.filename().string();
  std::string host;
  if (win::MapPathA(windowsPath, host) != 0) {
    failure = "cannot place " + windowsPath + " on the machine";
    return "";
  }
  std::error_code ec;
  fs::create_directories(fs::path(host).parent_path(), ec);
  fs::copy_file(mif, host, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    failure = "cannot copy " + mif.string() + ": " + ec.message();
    return "";
  }
  return windowsPath;
}

std::string Texts(const DmiStringList_t* errors) {
  std::string texts;
  if (errors == nullptr) return texts;
  for (DmiUnsigned_t i = 0; i < errors->size; ++i)
    if (const DmiString_t* s = errors->list[i]; s != nullptr && s->body != nullptr)
      texts += "\n  " + std::string(s->body, ::strnlen(s->body, s->size));
  return texts;
}

// DmiAddComponent of the MIF at that Windows path; the provider's status and
// its error texts.
DmiErrorStatus_t AddComponent(DmiHandle_t handle, const std::string& windowsPath,
                              std::string& errorTexts) {
  int status = DMI_OK;
  DmiFileDataList_t* files = DmiNewFileDataList(1, nullptr, &status);
  if (files == nullptr) return static_cast<DmiErrorStatus_t>(status);
  files->list[0].fileType = DMI_MIF_FILE_NAME;
  files->list[0].fileData = DmiNewOctetString(static_cast<DmiUnsigned_t>(windowsPath.size() + 1),
                                              windowsPath.c_str(), nullptr, &status);
  DmiErrorStatus_t rc = static_cast<DmiErrorStatus_t>(status);
  if (files->list[0].fileData != nullptr) {
    DmiStringList_t* errors = nullptr;
    DmiId_t id = 0;
    rc = DmiAddComponent(handle, files, &id, &errors);
    errorTexts = Texts(errors);
    if (errors != nullptr) DmiFreeStringList(errors, nullptr);
  }
  DmiFreeFileDataList(files, nullptr);
  return rc;
}

// Deletes every component of the inventory.
std::string ClearInventory(DmiHandle_t handle) {
  DmiComponentList_t* list = nullptr;
  DmiErrorStatus_t rc = DmiListComponents(handle, DMI_FIRST, 0, 0, 0, 0, &list);
  if (rc == DMI_COMPONENT_NOT_FOUND || (rc == DMI_OK && list == nullptr)) return "";
  if (rc != DMI_OK) return "the inventory cannot be listed (status " + std::to_string(rc) + ")";
  std::string failure;
  for (DmiUnsigned_t i = 0; i < list->size && failure.empty(); ++i)
    if (DmiErrorStatus_t deleted = DmiDeleteComponent(handle, list->list[i].id); deleted != DMI_OK)
      failure = "component " + std::to_string(list->list[i].id) + " cannot be deleted (status " +
                std::to_string(deleted) + ")";
  DmiFreeComponentList(list, nullptr);
  return failure;
}

}  // namespace

std::string InstallFixtureMifs(const std::string& fixtureDir, MifInstall mode) {
  const fs::path folder = fs::path(fixtureDir) / "mifs";
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return "";
  const std::vector<fs::path> mifs = MifsOf(folder);
  if (mifs.empty() && mode == MifInstall::kAdd) return "";
  DmiHandle_t handle = 0;
  if (DmiErrorStatus_t rc = DmiRegister(&handle); rc != DMI_OK)
    return "the DMI service provider cannot open its database (status " + std::to_string(rc) + ")";
  std::string failure = mode == MifInstall::kReplace ? ClearInventory(handle) : "";
  for (auto mif = mifs.begin(); mif != mifs.end() && failure.empty(); ++mif) {
    const std::string windowsPath = PlaceOnMachine(*mif, failure);
    if (windowsPath.empty()) break;
    std::string errors;
    if (DmiErrorStatus_t rc = AddComponent(handle, windowsPath, errors); rc != DMI_OK)
      failure = mif->string() + ": the DMI service provider refused it (status " +
                std::to_string(rc) + ")" + errors;
  }
  DmiUnregister(handle);
  return failure;
}

}  // namespace svtool
