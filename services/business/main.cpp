// torvanel-business: the business server stand-in.
//   --listen HOST:PORT     (default 127.0.0.1:19999)
//   --data DIR             (default $XDG_DATA_HOME or ~/.local/share, + /torvanel-business)
//   --reset                start from a fresh database, reseeded
//   --allow-origin ORIGIN  repeatable, added to the default origins
//   --seed DIR             the demo data files (default: the source tree's seed folder)
//   --token-ttl SECONDS    login lifetime (default 43200)
//   --test-hooks           tests only: POST /test-api/clock moves the log-in clock, captcha codes go to
//                          captcha-outbox.txt in the data folder
//   --confirm-qr UUID USER confirm a QR login ticket as USER and exit (demo and test tool)
//   --review KIND ID approve|reject [REMARK]
//                          the platform's review of institution ID and exit (demo and test tool):
//                          KIND store (onboarding), medical (insurance) or codetrust (the
//                          traceability link)
//   --fill-providers N     add N generated suppliers and exit (benchmark data)
//   --fill-patients N      add N generated patient archives and exit (benchmark data)
//   --fill-stock DRUGS BATCHES
//                          add generated drug records and stock batches and exit (benchmark data)
//   --fill-inpatient STAYS RECORDS LINES
//                          add STAYS generated stays (with their patient archives), RECORDS deposit
//                          records and LINES fee lines spread over them, and exit (benchmark data)
//   --fill-stations WARDS BEDS ORDERS BIG
//                          add WARDS generated wards of BEDS beds, a stay in every bed with its staff
//                          and bed histories and ORDERS orders (the first stay BIG), and exit
//                          (benchmark data)
//   --fill-emr DOCUMENTS TEMPLATES
//                          add TEMPLATES clinical document templates and DOCUMENTS documents on a
//                          demo stay, and exit (benchmark data)
//   --fill-order-life BEDS ORDERS BATCH LONG
//                          a ward with its orders and three stays for the orders' life cycle
//   --fill-batch-execution BEDS ORDERS
//                          a ward of BEDS beds whose stays hold ORDERS orders in all, every one
//                          waiting to be processed since yesterday
//   --fill-pharmacy-station BEDS ORDERS DISPENSE
//                          a ward whose ORDERS drug orders have today's executions waiting for the
//                          pharmacy's preparation, DISPENSE of them prepared (benchmark data)
#include <malloc.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include "business.h"
#include "common/datadir.h"
#include "common/origins.h"
#include "front-desk/front_desk.h"
#include "inpatient/inpatient.h"
#include "orders/orders.h"
#include "pharmacy/pharmacy.h"
#include "records/records.h"
#include "ward/ward.h"

#ifndef TORVANEL_BUSINESS_SEED_DIR
#define TORVANEL_BUSINESS_SEED_DIR "seed"
#endif

namespace fs = std::filesystem;

namespace {

int usage(const std::string& problem) {
  std::cerr
      << "torvanel-business: " << problem << "\n"
      << "options: --listen HOST:PORT --data DIR --reset --allow-origin ORIGIN --seed DIR --token-ttl "
         "SECONDS --test-hooks\n"
      << "         --confirm-qr UUID USER | --review store|medical|codetrust ID approve|reject [REMARK] | "
         "--fill-providers N | --fill-patients N | --fill-stock DRUGS BATCHES | "
         "--fill-inpatient STAYS RECORDS LINES | --fill-stations WARDS BEDS ORDERS BIG | --fill-emr "
         "DOCUMENTS TEMPLATES | "
         "--fill-order-life BEDS ORDERS BATCH LONG | --fill-batch-execution BEDS ORDERS | "
         "--fill-pharmacy-station BEDS ORDERS DISPENSE\n";
  return 2;
}

// What the command line asks: the server's options, or one of the tools that run and exit.
struct Options {
  std::string listen = "127.0.0.1:19999";
  fs::path dataDir = svc::defaultDataDir("torvanel-business");
  fs::path seedDir = TORVANEL_BUSINESS_SEED_DIR;
  bool reset = false;
  std::vector<std::string> origins = svc::defaultOrigins();
  std::int64_t ttl = 12 * business::kHourSeconds;
  std::string confirmUuid, confirmUser;
  std::string reviewKind, reviewDecision, reviewRemark;
  std::int64_t reviewId = 0;
  std::int64_t fill = 0;
  std::int64_t fillPatients = 0;
  std::int64_t fillDrugs = 0, fillBatches = 0;
  std::int64_t fillStays = 0, fillRecords = 0, fillLines = 0;
  std::int64_t fillWards = 0, fillBeds = 0, fillOrders = 0, fillBig = 0;
  std::int64_t emrDocuments = 0, emrTemplates = 0;
  std::int64_t lifeBeds = 0, lifeOrders = 0, lifeBatch = 0, lifeLong = 0;
  std::int64_t batchBeds = 0, batchOrders = 0;
  std::int64_t stationBeds = 0, stationOrders = 0, stationDispense = 0;
  bool quiet = false;
  bool testHooks = false;
};

// The options of the benchmark data tools, each with its counts (i at the option's name).
// Nullopt when a is none of them; else the exit status of a bad count, or 0 when read.
std::optional<int> parseFillOption(const std::string& a, int& i, int argc, char** argv, Options& o) {
  if (a == "--fill-stock" && i + 2 < argc) {
    o.fillDrugs = std::atoll(argv[++i]);
    o.fillBatches = std::atoll(argv[++i]);
    if (o.fillDrugs <= 0 || o.fillBatches < 0) return usage("--fill-stock needs DRUGS > 0 and BATCHES >= 0");
  } else if (a == "--fill-inpatient" && i + 3 < argc) {
    o.fillStays = std::atoll(argv[++i]);
    o.fillRecords = std::atoll(argv[++i]);
    o.fillLines = std::atoll(argv[++i]);
    if (o.fillStays <= 0 || o.fillRecords < 0 || o.fillLines < 0)
      return usage("--fill-inpatient needs STAYS > 0, RECORDS >= 0 and LINES >= 0");
  } else if (a == "--fill-stations" && i + 4 < argc) {
    o.fillWards = std::atoll(argv[++i]);
    o.fillBeds = std::atoll(argv[++i]);
    o.fillOrders = std::atoll(argv[++i]);
    o.fillBig = std::atoll(argv[++i]);
    if (o.fillWards <= 0 || o.fillBeds <= 0 || o.fillOrders < 0 || o.fillBig < 0)
      return usage("--fill-stations needs WARDS > 0, BEDS > 0, ORDERS >= 0 and BIG >= 0");
  } else if (a == "--fill-emr" && i + 2 < argc) {
    o.emrDocuments = std::atoll(argv[++i]);
    o.emrTemplates = std::atoll(argv[++i]);
    if (o.emrDocuments < 0 || o.emrTemplates <= 0)
      return usage("--fill-emr needs DOCUMENTS >= 0 and TEMPLATES > 0");
  } else if (a == "--fill-order-life" && i + 4 < argc) {
    o.lifeBeds = std::atoll(argv[++i]);
    o.lifeOrders = std::atoll(argv[++i]);
    o.lifeBatch = std::atoll(argv[++i]);
    o.lifeLong = std::atoll(argv[++i]);
    if (o.lifeBeds < 3 || o.lifeOrders < 0 || o.lifeBatch <= 0 || o.lifeLong <= 0)
      return usage("--fill-order-life needs BEDS >= 3, ORDERS >= 0, BATCH > 0 and LONG > 0");
  } else if (a == "--fill-batch-execution" && i + 2 < argc) {
    o.batchBeds = std::atoll(argv[++i]);
    o.batchOrders = std::atoll(argv[++i]);
    if (o.batchBeds <= 0 || o.batchOrders < o.batchBeds)
      return usage("--fill-batch-execution needs BEDS > 0 and ORDERS >= BEDS");
  } else if (a == "--fill-pharmacy-station" && i + 3 < argc) {
    o.stationBeds = std::atoll(argv[++i]);
    o.stationOrders = std::atoll(argv[++i]);
    o.stationDispense = std::atoll(argv[++i]);
    if (o.stationBeds <= 0 || o.stationOrders <= 0 || o.stationDispense < 0 ||
        o.stationDispense > o.stationOrders)
      return usage("--fill-pharmacy-station needs BEDS > 0, ORDERS > 0 and 0 <= DISPENSE <= ORDERS");
  } else {
    return std::nullopt;
  }
  return 0;
}

// Reads the command line into o; the exit status of a bad one (after its usage), nullopt when good.
std::optional<int> parseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--listen" && value(v)) {
      o.listen = v;
    } else if (a == "--data" && value(v)) {
      o.dataDir = v;
    } else if (a == "--seed" && value(v)) {
      o.seedDir = v;
    } else if (a == "--reset") {
      o.reset = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--test-hooks") {
      o.testHooks = true;
    } else if (a == "--allow-origin" && value(v)) {
      o.origins.push_back(v);
    } else if (a == "--token-ttl" && value(v)) {
      o.ttl = std::atoll(v.c_str());
      if (o.ttl <= 0) return usage("--token-ttl needs a positive number of seconds");
    } else if (a == "--confirm-qr" && i + 2 < argc) {
      o.confirmUuid = argv[++i];
      o.confirmUser = argv[++i];
    } else if (a == "--review" && i + 3 < argc) {
      o.reviewKind = argv[++i];
      o.reviewId = std::atoll(argv[++i]);
      o.reviewDecision = argv[++i];
      if (o.reviewId <= 0) return usage("--review needs an institution id");
      if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) o.reviewRemark = argv[++i];
    } else if (a == "--fill-providers" && value(v)) {
      o.fill = std::atoll(v.c_str());
    } else if (a == "--fill-patients" && value(v)) {
      o.fillPatients = std::atoll(v.c_str());
    } else if (auto status = parseFillOption(a, i, argc, argv, o)) {
      if (*status != 0) return status;
    } else {
      return usage("unknown or incomplete option " + a);
    }
  }
  return std::nullopt;
}

// The HTTP server's options of the command line's, and the allocator's tuning for serving.
svc::ServerOptions serverOptions(const Options& o, const svc::ServerOptions& parsed) {
  svc::ServerOptions options = parsed;
  options.allowedOrigins = o.origins;
  options.logRequests = !o.quiet;
  // The routes that read a multipart body (the upload, the DRG case file); every other body is
  // JSON and held to its limit.
  options.uploadPaths = {"/upload/monofile"};
  // A clinical document's body is stored whole: its one saving route takes a larger JSON body.
  options.largeJsonPaths = {{business::kEmrHtmlSavePath, business::kEmrHtmlBodyLimit}};
  options.uploadPaths.push_back("/drg-api/v1/medical/record/repository/preview");
  // One thread per core: handlers run SQLite reads synchronously, so the threads are the parallelism.
  options.threads = static_cast<int>(std::max(4u, std::thread::hardware_concurrency()));
  // A stock search or list page allocates and frees a few hundred kilobytes. Under glibc's default
  // trim threshold each free at the top of a serving thread's heap hands the pages back and the
  // next request faults them in again, which cost more than the search itself (half the search
  // rate at 50 connections). A fixed threshold keeps up to 4 MiB per heap.
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  // Setting the trim threshold also fixes glibc's mmap threshold at its 128 KiB start, so every
  // answer above it (a stay's thousand orders is near a megabyte, copied twice on its way out) was
  // mapped, faulted in and unmapped again per request; such answers stay in the heap instead.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  return options;
}

// The benchmark data tools: the exit status of the one asked for, nullopt when none is.
std::optional<int> runFill(business::App& app, const Options& o) {
  if (o.fillDrugs > 0) {
    business::fillStock(app, o.fillDrugs, o.fillBatches);
    std::cout << "added " << o.fillDrugs << " drugs and " << o.fillBatches << " stock batches\n";
    return 0;
  }
  if (o.fillStays > 0) {
    business::fillInpatient(app, o.fillStays, o.fillRecords, o.fillLines);
    std::cout << "added " << o.fillStays << " stays, " << o.fillRecords << " deposit records and "
              << o.fillLines << " fee lines\n";
    return 0;
  }
  if (o.batchBeds > 0) {
    business::fillBatchExecution(app, o.batchBeds, o.batchOrders);
    std::cout << "added a ward of " << o.batchBeds << " beds with " << o.batchOrders
              << " orders to process\n";
    return 0;
  }
  if (o.lifeBeds > 0) {
    business::fillOrderLife(app, o.lifeBeds, o.lifeOrders, o.lifeBatch, o.lifeLong);
    std::cout << "added a ward of " << o.lifeBeds << " beds with the orders' life cycle\n";
    return 0;
  }
  if (o.stationBeds > 0) {
    business::fillPharmacyStation(app, o.stationBeds, o.stationOrders, o.stationDispense);
    std::cout << "added a ward of " << o.stationBeds << " beds with " << o.stationOrders
              << " executions for the pharmacy\n";
    return 0;
  }
  if (o.emrTemplates > 0) {
    business::fillEmr(app, o.emrDocuments, o.emrTemplates);
    std::cout << "added " << o.emrTemplates << " templates and " << o.emrDocuments << " documents\n";
    return 0;
  }
  if (o.fillWards > 0) {
    business::fillStations(app, o.fillWards, o.fillBeds, o.fillOrders, o.fillBig);
    std::cout << "added " << o.fillWards << " wards of " << o.fillBeds << " beds with a stay in each\n";
    return 0;
  }
  if (o.fillPatients > 0) {
    business::fillPatients(app, o.fillPatients);
    std::cout << "added " << o.fillPatients << " patients\n";
    if (o.fill <= 0) return 0;
  }
  if (o.fill > 0) {
    app.fillProviders(o.fill);
    std::cout << "added " << o.fill << " suppliers\n";
    return 0;
  }
  return std::nullopt;
}

// The tools that run on the data folder and exit: the exit status of the one asked for, nullopt
// when the server is to run.
std::optional<int> runTool(business::App& app, const Options& o) {
  if (!o.confirmUuid.empty()) {
    if (!app.confirmQr(o.confirmUuid, o.confirmUser)) {
      std::cerr << o.confirmUuid << " is not a ticket uuid, or there is no user " << o.confirmUser << "\n";
      return 1;
    }
    std::cout << "confirmed\n";
    return 0;
  }
  if (!o.reviewKind.empty()) {
    if (auto problem = app.reviewStore(o.reviewKind, o.reviewId, o.reviewDecision, o.reviewRemark)) {
      std::cerr << "torvanel-business: " << *problem << "\n";
      return 1;
    }
    std::cout << "reviewed\n";
    return 0;
  }
  return runFill(app, o);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (auto status = parseArgs(argc, argv, o)) return *status;
  svc::ServerOptions parsed;
  if (!svc::parseListen(o.listen, parsed.host, parsed.port)) return usage("--listen needs HOST:PORT");
  const svc::ServerOptions options = serverOptions(o, parsed);

  try {
    fs::create_directories(o.dataDir);
    if (o.reset) {
      for (const char* f : {"business.db", "business.db-wal", "business.db-shm"}) fs::remove(o.dataDir / f);
    }
    business::Config config;
    config.dataDir = o.dataDir;
    config.seedDir = o.seedDir;
    config.publicBase = "http://" + o.listen;
    config.tokenTtlSeconds = o.ttl;
    config.testHooks = o.testHooks;
    business::App app(config);
    app.seedIfEmpty();
    business::indexPatients(app);
    if (auto status = runTool(app, o)) return *status;

    svc::Router router;
    app.routes(router);
    svc::HttpServer server(options, std::move(router));
    unsigned short port = server.start();
    app.setPublicBase("http://" + options.host + ":" + std::to_string(port));
    std::cout << "listening on http://" << options.host << ":" << port << std::endl;
    server.run(true);
    std::cout << "stopped" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "torvanel-business: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
