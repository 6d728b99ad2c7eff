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

}  // namespace

int main(int argc, char** argv) {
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

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--listen" && value(v)) {
      listen = v;
    } else if (a == "--data" && value(v)) {
      dataDir = v;
    } else if (a == "--seed" && value(v)) {
      seedDir = v;
    } else if (a == "--reset") {
      reset = true;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "--test-hooks") {
      testHooks = true;
    } else if (a == "--allow-origin" && value(v)) {
      origins.push_back(v);
    } else if (a == "--token-ttl" && value(v)) {
      ttl = std::atoll(v.c_str());
      if (ttl <= 0) return usage("--token-ttl needs a positive number of seconds");
    } else if (a == "--confirm-qr" && i + 2 < argc) {
      confirmUuid = argv[++i];
      confirmUser = argv[++i];
    } else if (a == "--review" && i + 3 < argc) {
      reviewKind = argv[++i];
      reviewId = std::atoll(argv[++i]);
      reviewDecision = argv[++i];
      if (reviewId <= 0) return usage("--review needs an institution id");
      if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) reviewRemark = argv[++i];
    } else if (a == "--fill-providers" && value(v)) {
      fill = std::atoll(v.c_str());
    } else if (a == "--fill-patients" && value(v)) {
      fillPatients = std::atoll(v.c_str());
    } else if (a == "--fill-stock" && i + 2 < argc) {
      fillDrugs = std::atoll(argv[++i]);
      fillBatches = std::atoll(argv[++i]);
      if (fillDrugs <= 0 || fillBatches < 0) return usage("--fill-stock needs DRUGS > 0 and BATCHES >= 0");
    } else if (a == "--fill-inpatient" && i + 3 < argc) {
      fillStays = std::atoll(argv[++i]);
      fillRecords = std::atoll(argv[++i]);
      fillLines = std::atoll(argv[++i]);
      if (fillStays <= 0 || fillRecords < 0 || fillLines < 0)
        return usage("--fill-inpatient needs STAYS > 0, RECORDS >= 0 and LINES >= 0");
    } else if (a == "--fill-stations" && i + 4 < argc) {
      fillWards = std::atoll(argv[++i]);
      fillBeds = std::atoll(argv[++i]);
      fillOrders = std::atoll(argv[++i]);
      fillBig = std::atoll(argv[++i]);
      if (fillWards <= 0 || fillBeds <= 0 || fillOrders < 0 || fillBig < 0)
        return usage("--fill-stations needs WARDS > 0, BEDS > 0, ORDERS >= 0 and BIG >= 0");
    } else if (a == "--fill-emr" && i + 2 < argc) {
      emrDocuments = std::atoll(argv[++i]);
      emrTemplates = std::atoll(argv[++i]);
      if (emrDocuments < 0 || emrTemplates <= 0)
        return usage("--fill-emr needs DOCUMENTS >= 0 and TEMPLATES > 0");
    } else if (a == "--fill-order-life" && i + 4 < argc) {
      lifeBeds = std::atoll(argv[++i]);
      lifeOrders = std::atoll(argv[++i]);
      lifeBatch = std::atoll(argv[++i]);
      lifeLong = std::atoll(argv[++i]);
      if (lifeBeds < 3 || lifeOrders < 0 || lifeBatch <= 0 || lifeLong <= 0)
        return usage("--fill-order-life needs BEDS >= 3, ORDERS >= 0, BATCH > 0 and LONG > 0");
    } else if (a == "--fill-batch-execution" && i + 2 < argc) {
      batchBeds = std::atoll(argv[++i]);
      batchOrders = std::atoll(argv[++i]);
      if (batchBeds <= 0 || batchOrders < batchBeds)
        return usage("--fill-batch-execution needs BEDS > 0 and ORDERS >= BEDS");
    } else if (a == "--fill-pharmacy-station" && i + 3 < argc) {
      stationBeds = std::atoll(argv[++i]);
      stationOrders = std::atoll(argv[++i]);
      stationDispense = std::atoll(argv[++i]);
      if (stationBeds <= 0 || stationOrders <= 0 || stationDispense < 0 || stationDispense > stationOrders)
        return usage("--fill-pharmacy-station needs BEDS > 0, ORDERS > 0 and 0 <= DISPENSE <= ORDERS");
    } else {
      return usage("unknown or incomplete option " + a);
    }
  }

  svc::ServerOptions options;
  if (!svc::parseListen(listen, options.host, options.port)) return usage("--listen needs HOST:PORT");
  options.allowedOrigins = origins;
  options.logRequests = !quiet;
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

  try {
    fs::create_directories(dataDir);
    if (reset) {
      for (const char* f : {"business.db", "business.db-wal", "business.db-shm"}) fs::remove(dataDir / f);
    }
    business::Config config;
    config.dataDir = dataDir;
    config.seedDir = seedDir;
    config.publicBase = "http://" + listen;
    config.tokenTtlSeconds = ttl;
    config.testHooks = testHooks;
    business::App app(config);
    app.seedIfEmpty();
    business::indexPatients(app);

    if (!confirmUuid.empty()) {
      if (!app.confirmQr(confirmUuid, confirmUser)) {
        std::cerr << confirmUuid << " is not a ticket uuid, or there is no user " << confirmUser << "\n";
        return 1;
      }
      std::cout << "confirmed\n";
      return 0;
    }
    if (!reviewKind.empty()) {
      if (auto problem = app.reviewStore(reviewKind, reviewId, reviewDecision, reviewRemark)) {
        std::cerr << "torvanel-business: " << *problem << "\n";
        return 1;
      }
      std::cout << "reviewed\n";
      return 0;
    }
    if (fillDrugs > 0) {
      business::fillStock(app, fillDrugs, fillBatches);
      std::cout << "added " << fillDrugs << " drugs and " << fillBatches << " stock batches\n";
      return 0;
    }
    if (fillStays > 0) {
      business::fillInpatient(app, fillStays, fillRecords, fillLines);
      std::cout << "added " << fillStays << " stays, " << fillRecords << " deposit records and " << fillLines
                << " fee lines\n";
      return 0;
    }
    if (batchBeds > 0) {
      business::fillBatchExecution(app, batchBeds, batchOrders);
      std::cout << "added a ward of " << batchBeds << " beds with " << batchOrders << " orders to process\n";
      return 0;
    }
    if (lifeBeds > 0) {
      business::fillOrderLife(app, lifeBeds, lifeOrders, lifeBatch, lifeLong);
      std::cout << "added a ward of " << lifeBeds << " beds with the orders' life cycle\n";
      return 0;
    }
    if (stationBeds > 0) {
      business::fillPharmacyStation(app, stationBeds, stationOrders, stationDispense);
      std::cout << "added a ward of " << stationBeds << " beds with " << stationOrders
                << " executions for the pharmacy\n";
      return 0;
    }
    if (emrTemplates > 0) {
      business::fillEmr(app, emrDocuments, emrTemplates);
      std::cout << "added " << emrTemplates << " templates and " << emrDocuments << " documents\n";
      return 0;
    }
    if (fillWards > 0) {
      business::fillStations(app, fillWards, fillBeds, fillOrders, fillBig);
      std::cout << "added " << fillWards << " wards of " << fillBeds << " beds with a stay in each\n";
      return 0;
    }
    if (fillPatients > 0) {
      business::fillPatients(app, fillPatients);
      std::cout << "added " << fillPatients << " patients\n";
      if (fill <= 0) return 0;
    }
    if (fill > 0) {
      app.fillProviders(fill);
      std::cout << "added " << fill << " suppliers\n";
      return 0;
    }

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
