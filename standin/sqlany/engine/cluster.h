// One PostgreSQL cluster per simulated server, playing the engine.
//
// Start creates the cluster on first use (initdb), runs the server as a
// child process (as the postgres user when we are root), waits until it
// answers on its socket, and on first start creates the engine's roles, the
// first DBA and the template every product database is copied from. The
// server listens on its unix socket only, keeps no statement text in its log
// and dies with the process that started it.
#pragma once
#include <sys/types.h>

#include <string>

#include "engine_home.h"

namespace sqlany {

// The secrets-store setting of the DBA's factory password (default "kvt"),
// which the system's login table names too (its row 11).
inline constexpr const char* kFactoryDbaPasswordSetting = "EngineFactoryDbaPassword";
inline constexpr const char16_t* kFactoryDbaPasswordDefault = u"kvt";

struct ClusterOptions {
  // fsync and full page writes; off for tests, where speed matters.
  bool durable = true;
  // The first password of the DBA user (the engine's factory default).
  std::string factoryDbaPassword;
  int maxConnections = 100;
  std::string sharedBuffers = "32MB";
};

// The folder of initdb and postgres (SV_PG_BINDIR, else the newest
// /usr/lib/postgresql/<n>/bin).
std::string PostgresBinDir();

// What Start makes of a new cluster with these options, as a key: two
// clusters of the same recipe differ only in their socket folders.
std::string ClusterRecipe(const ClusterOptions& options);

class Cluster {
 public:
  explicit Cluster(EngineHome home) : home_(std::move(home)) {}
  ~Cluster();
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;

  const EngineHome& Home() const { return home_; }
  bool Exists() const;
  bool Start(const ClusterOptions& options, std::string* error);
  // Makes this cluster, which must not exist yet, a copy of `seed`'s: a
  // stopped cluster that Start made and bootstrapped with the same recipe
  // (ClusterRecipe). The copy serves on its own socket folder. Quicker than
  // initdb and the bootstrap, for one who starts many engines alike.
  bool CreateFromSeed(const EngineHome& seed, std::string* error);
  // Fast shutdown: connections are ended, transactions rolled back.
  bool Stop(std::string* error);
  bool Running() const { return serverPid_ > 0; }
  // False once the server has ended by itself (it is then no longer ours).
  bool ServerAlive();
  pid_t ServerPid() const { return serverPid_; }

 private:
  bool Create(const ClusterOptions& options, std::string* error);
  bool Launch(std::string* error);
  bool Bootstrap(const ClusterOptions& options, std::string* error);
  bool UpdateCompatSchema(std::string* error);

  EngineHome home_;
  pid_t serverPid_ = -1;
};

}  // namespace sqlany
