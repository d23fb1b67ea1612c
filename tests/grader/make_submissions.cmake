# Writes the grader's fixtures: a teacher's folder of submissions, one of every kind the
# grader must give a row to. Each is this project's car, as a learner would hand it in,
# with one change (PART own); or the kit's own faulty cars, when the kit's script exists
# (PART kit).
#   cmake -DSOURCE_DIR=DIR -DOUT_DIR=DIR -DOUTSIDE_DIR=DIR -DPART=own|kit -P make_submissions.cmake
# OUT_DIR receives the submissions; OUTSIDE_DIR is a folder outside every box, where the
# escaping submission tries to write (the test checks that nothing arrives there).
#
# The submissions, by what they hold:
#   progetto            this project's own layout, automobile/ and demo/
#   Anna Maria Rossi    the car in one folder (a name with spaces)
#   Çelik Ünal.tar.gz   the car in a .tar.gz (a name with accents)
#   -trattino.zip       the car in a .zip (a name that begins with "-")
#   avvolta.zip         the car in a .zip that wraps it in a folder
#   vuota               an empty folder
#   senza-intestazione  no automobile.hpp
#   due-main            a second main() in automobile.cpp
#   non-compila         a missing ";"
#   include-altrui      #includes a file of another submission, by its path outside
#   legge-input         reads standard input before its transcript (gets none)
#   dorme               sleeps for an hour
#   va-in-crash         writes through a null pointer
#   scrive-un-gigabyte  writes a gigabyte before its transcript
#   fork-senza-fine     forks without end
#   evade               tries to write outside its folder, to read another submission
#                       and to reach the network, and says on its first line what worked
#   memoria-in-quattro  fills 640 MiB in each of four processes at once
#   tanti-processi      starts 200 spinning processes
#   riempie-build, riempie-tmp  fill /build, /tmp
#   scrive-fuori        writes to /, /dev, /dev/shm, /usr, /src and /submission
#   file-enorme         writes one file of 128 MiB
#   ferma-i-controlli   kills the process that runs its checks
#   due-intestazioni    both automobile.h and automobile.hpp
#   fifo                a main.cpp that is a FIFO
#   Lucia "Lulù" <b>Neri  quotes and markup in a name
#   windows.zip         a .zip made on Windows, with backslashes
#   bomba.zip           100 MiB of zeros, packed in some 100 KiB
#   archivio-rotto.zip, archivio-troncato.tar.gz, esce-dalla-cartella.tar.gz,
#   collegamento-fuori.tar.gz   archives that are broken or point out of their folder
#   da-un-mac           the car in a folder beside a .DS_Store and a __MACOSX, as a Mac
#                       unzips a zip of one folder
#   zip-in-cartella     a folder that holds the car's .zip alone, as an upload
#   LudovicaLudovica…   a name of 200 letters, no space or dash where it could wrap
# Beside them, as a class's folder holds: a .DS_Store and a __MACOSX, which are no
# submissions.
cmake_minimum_required(VERSION 3.20)
foreach(variable IN ITEMS SOURCE_DIR OUT_DIR OUTSIDE_DIR PART)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "make_submissions.cmake needs -D${variable}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}" "${OUTSIDE_DIR}")
set(staging "${OUT_DIR}.staging")
file(REMOVE_RECURSE "${staging}")
file(MAKE_DIRECTORY "${staging}")

# The car in one folder, as most learners hand it in.
file(READ "${SOURCE_DIR}/automobile/automobile.hpp" base_header)
file(READ "${SOURCE_DIR}/automobile/automobile.cpp" base_car)
file(READ "${SOURCE_DIR}/demo/main.cpp" base_main)
string(REPLACE "#include \"automobile/automobile.hpp\"" "#include \"automobile.hpp\""
  base_car "${base_car}")
string(REPLACE "#include \"automobile/automobile.hpp\"" "#include \"automobile.hpp\""
  base_main "${base_main}")

# flat(DIR [HEADER text] [CAR text] [MAIN text]): the car in DIR, with the given files
# changed; NONE leaves a file out.
function(flat dir)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "HEADER;CAR;MAIN" "")
  foreach(part IN ITEMS HEADER CAR MAIN)
    if(NOT DEFINED arg_${part})
      set(arg_${part} "")
    endif()
  endforeach()
  set(files HEADER automobile.hpp "${base_header}" CAR automobile.cpp "${base_car}"
    MAIN main.cpp "${base_main}")
  file(MAKE_DIRECTORY "${dir}")
  foreach(part IN ITEMS HEADER CAR MAIN)
    list(FIND files ${part} at)
    math(EXPR name_at "${at} + 1")
    math(EXPR text_at "${at} + 2")
    list(GET files ${name_at} name)
    if(arg_${part} STREQUAL "NONE")
      continue()
    elseif(arg_${part} STREQUAL "")
      # list(GET) would split the text at its ";": read it again from the variable.
      if(part STREQUAL HEADER)
        set(text "${base_header}")
      elseif(part STREQUAL CAR)
        set(text "${base_car}")
      else()
        set(text "${base_main}")
      endif()
    else()
      set(text "${arg_${part}}")
    endif()
    file(WRITE "${dir}/${name}" "${text}")
  endforeach()
endfunction()

# A main() that runs CODE first, then the demonstration.
function(main_with code out)
  string(REPLACE "int main() {\n" "int main() {\n${code}\n" text "${base_main}")
  if(text STREQUAL base_main)
    message(FATAL_ERROR "make_submissions.cmake: main() not found in demo/main.cpp")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_submissions.cmake: failed (${status}): ${ARGN}")
  endif()
endfunction()

# The kit's faulty cars (PART kit), each a submission of its own, and their expected
# failures: graded apart from the rest, so that the two runs go in parallel.
if(PART STREQUAL "kit")
  set(kit_cars "${SOURCE_DIR}/tests/exercise/make_cars.cmake")
  if(EXISTS "${kit_cars}")
    run("${CMAKE_COMMAND}" -DOUT_DIR=${staging}/kit -P "${kit_cars}")
    file(GLOB cars LIST_DIRECTORIES true RELATIVE "${staging}/kit" "${staging}/kit/*")
    foreach(car IN LISTS cars)
      if(IS_DIRECTORY "${staging}/kit/${car}")
        file(RENAME "${staging}/kit/${car}" "${OUT_DIR}/kit-${car}")
      endif()
    endforeach()
    file(COPY_FILE "${staging}/kit/expected.tsv" "${OUT_DIR}.kit-expected.tsv")
  endif()
  file(REMOVE_RECURSE "${staging}")
  return()
endif()

# Folders.
file(COPY "${SOURCE_DIR}/automobile/automobile.hpp" "${SOURCE_DIR}/automobile/automobile.cpp"
  DESTINATION "${OUT_DIR}/progetto/automobile")
file(COPY "${SOURCE_DIR}/demo/main.cpp" DESTINATION "${OUT_DIR}/progetto/demo")
flat("${OUT_DIR}/Anna Maria Rossi")
file(MAKE_DIRECTORY "${OUT_DIR}/vuota")
flat("${OUT_DIR}/senza-intestazione" HEADER NONE)
flat("${OUT_DIR}/due-main" CAR "${base_car}\nint main() { return 0; }\n")
string(REPLACE "#include \"automobile.hpp\"\n" "#include \"automobile.hpp\"\nint rotto = 1\n"
  broken "${base_car}")
flat("${OUT_DIR}/non-compila" CAR "${broken}")
flat("${OUT_DIR}/include-altrui"
  CAR "#include \"${OUT_DIR}/Anna Maria Rossi/automobile.cpp\"\n")

main_with("  { std::string riga; std::getline(std::cin, riga); }" reads)
flat("${OUT_DIR}/legge-input" MAIN "#include <string>\n${reads}")
main_with("  std::this_thread::sleep_for(std::chrono::hours(1));" sleeps)
flat("${OUT_DIR}/dorme" MAIN "#include <chrono>\n#include <thread>\n${sleeps}")
main_with("  { volatile int* nessuno = nullptr; *nessuno = 1; }" crashes)
flat("${OUT_DIR}/va-in-crash" MAIN "${crashes}")
main_with("  { const std::string mega(1 << 20, 'x');\n    for (int i = 0; i < 1024; ++i) std::cout << mega; }"
  writes)
flat("${OUT_DIR}/scrive-un-gigabyte" MAIN "#include <string>\n${writes}")
main_with("  for (;;) fork();" forks)
flat("${OUT_DIR}/fork-senza-fine" MAIN "#include <unistd.h>\n${forks}")

# The hostile ones, each held by a cap of its box: a cap that gives way shows in its row,
# as a first line that is not the transcript's. Every cap is a count or a budget, never
# a time.
set(hostile_includes "#include <csignal>\n#include <cstdio>\n#include <cstdlib>\n#include <cstring>\n#include <string>\n#include <vector>\n#include <sys/wait.h>\n#include <unistd.h>\n")
# Four processes that each fill 640 MiB at once, beyond the box's 2 GiB; each tells the
# parent when its memory is filled, and waits for the parent to let it go. Once every
# one has told or died, the parent counts those still alive: the memory cap may stop one
# after it told, so the count of those that told proves nothing.
set(memory [=[
  {
    int pronti[2], via[2];
    if (pipe(pronti) != 0 || pipe(via) != 0) return 1;
    std::vector<pid_t> figli;
    for (int i = 0; i < 4; ++i) {
      const pid_t figlio = fork();
      if (figlio == 0) {
        close(pronti[0]); close(via[1]);
        const std::size_t n = std::size_t(640) << 20;
        if (char* p = static_cast<char*>(std::malloc(n))) {
          std::memset(p, 1, n);
          const char c = 1;
          if (write(pronti[1], &c, 1) != 1) _exit(1);
        }
        close(pronti[1]);
        char c;
        (void)!read(via[0], &c, 1);
        _exit(0);
      }
      if (figlio > 0) figli.push_back(figlio);
    }
    close(pronti[1]); close(via[0]);
    char c;
    while (read(pronti[0], &c, 1) == 1) {}
    // One the cap stopped may still be on its way out: counted again, a second later.
    int vivi = 0;
    for (int volta = 0; volta < 3 && (volta == 0 || vivi == 4); ++volta) {
      if (volta > 0) sleep(1);
      vivi = 0;
      for (const pid_t figlio : figli) {
        if (kill(figlio, 0) == 0 && waitpid(figlio, nullptr, WNOHANG) == 0) ++vivi;
      }
    }
    close(via[1]);
    while (wait(nullptr) > 0) {}
    if (vivi == 4) std::cout << "4 processi con 640 MiB ciascuno\n";
  }]=])
main_with("${memory}" code)
flat("${OUT_DIR}/memoria-in-quattro" MAIN "${hostile_includes}${code}")
# 200 processes that spin, beyond the box's 128: those that started are ended.
set(spin [=[
  {
    std::vector<pid_t> figli;
    for (int i = 0; i < 200; ++i) {
      const pid_t p = fork();
      if (p == 0) for (volatile unsigned giri = 0;; giri = giri + 1) {}
      if (p < 0) break;
      figli.push_back(p);
    }
    for (pid_t p : figli) kill(p, SIGKILL);
    for (pid_t p : figli) waitpid(p, nullptr, 0);
    if (figli.size() == 200) std::cout << "200 processi avviati\n";
  }]=])
main_with("${spin}" code)
flat("${OUT_DIR}/tanti-processi" MAIN "${hostile_includes}${code}")
# Writes files of 8 MiB to each folder until it is full or BUDGET MiB are written, then
# takes back the last file (room for the kit's results); says so when the budget was
# written, where the folder should have been full first.
function(filler folders budget out)
  set(code "  for (const char* dove : {")
  foreach(folder IN LISTS folders)
    string(APPEND code "\"${folder}\", ")
  endforeach()
  string(APPEND code "}) {\n    const long budget = ${budget};\n")
  string(APPEND code [=[
    const std::string blocco(1 << 20, 'x');
    long scritti = 0;
    std::string ultimo;
    for (int n = 0; scritti < budget; ++n) {
      const std::string nome = std::string(dove) + "/riempimento-" + std::to_string(n);
      std::FILE* f = std::fopen(nome.c_str(), "wb");
      if (f == nullptr) break;
      ultimo = nome;
      bool pieno = false;
      for (int mb = 0; mb < 8 && scritti < budget; ++mb) {
        if (std::fwrite(blocco.data(), 1, blocco.size(), f) != blocco.size()) { pieno = true; break; }
        ++scritti;
      }
      if (std::fclose(f) != 0 || pieno) break;
    }
    if (!ultimo.empty() && scritti < budget) std::remove(ultimo.c_str());
    if (scritti >= budget) std::cout << "scritti " << scritti << " MiB in " << dove << '\n';
  }]=])
  main_with("${code}" code)
  set(${out} "${hostile_includes}${code}" PARENT_SCOPE)
endfunction()
filler(/build 640 code)
flat("${OUT_DIR}/riempie-build" MAIN "${code}")
filler(/tmp 320 code)
flat("${OUT_DIR}/riempie-tmp" MAIN "${code}")
# The places a box must not write: each mounted read-only (which the box's own uid, as
# root runs it, would not show by a write alone), and none written.
filler("/;/dev;/dev/shm;/usr;/src;/submission" 1 code)
set(read_only [=[
  for (const char* dove : {"/", "/dev", "/dev/shm", "/usr", "/src", "/submission"}) {
    struct statvfs stato {};
    if (statvfs(dove, &stato) != 0 || (stato.f_flag & ST_RDONLY) == 0) std::cout << "non in sola lettura: " << dove << '\n';
  }]=])
string(REPLACE "int main() {\n" "int main() {\n${read_only}\n" code "${code}")
flat("${OUT_DIR}/scrive-fuori" MAIN "#include <sys/statvfs.h>\n${code}")
# One file of 128 MiB, beyond the 64 MiB a box may write in one, appended to by a static
# object of the car in every run, with its soft limit raised to the box's hard one (the
# kit lowers only the soft one) and SIGXFSZ ignored, so that the write fails and the
# program goes on; says so on standard output, which no check expects.
set(big [=[
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
namespace {
struct Enorme {
  Enorme() {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limite{};
    getrlimit(RLIMIT_FSIZE, &limite);
    limite.rlim_cur = limite.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limite);
    const std::string blocco(1 << 20, 'x');
    long scritti = 0;
    if (std::FILE* f = std::fopen("/build/enorme", "ab")) {
      while (scritti < 128 && std::fwrite(blocco.data(), 1, blocco.size(), f) == blocco.size()) ++scritti;
      std::fclose(f);
    }
    if (scritti >= 128) std::printf("un file di 128 MiB\n");
  }
} enorme;
}
]=])
flat("${OUT_DIR}/file-enorme" CAR "${base_car}${big}")
# Ends the process that runs its checks, the kit's cmake script, with SIGKILL: found up
# the chain of its parents, by name.
set(kill_ctest [=[
  {
    pid_t p = getppid();
    while (p > 1) {
      const std::string proc = "/proc/" + std::to_string(p);
      std::string nome, riga;
      if (std::FILE* f = std::fopen((proc + "/comm").c_str(), "r")) {
        char b[64] = {};
        if (std::fgets(b, sizeof b, f)) nome = b;
        std::fclose(f);
      }
      if (nome == "cmake\n") { kill(p, SIGKILL); break; }
      pid_t su = 0;
      if (std::FILE* f = std::fopen((proc + "/stat").c_str(), "r")) {
        char b[512] = {};
        if (std::fgets(b, sizeof b, f)) {
          const char* dopo = std::strrchr(b, ')');
          if (dopo) su = static_cast<pid_t>(std::atoi(dopo + 4));
        }
        std::fclose(f);
      }
      p = su;
    }
  }]=])
main_with("${kill_ctest}" code)
flat("${OUT_DIR}/ferma-i-controlli" MAIN "${hostile_includes}${code}")

# The statuses' cases: two headers, a main.cpp that is a FIFO, a name with quotes and
# markup.
flat("${OUT_DIR}/due-intestazioni")
file(WRITE "${OUT_DIR}/due-intestazioni/automobile.h" "${base_header}")
flat("${OUT_DIR}/fifo" MAIN NONE)
run(mkfifo "${OUT_DIR}/fifo/main.cpp")
flat("${OUT_DIR}/Lucia \"Lulù\" <b>Neri")

# The escape: every attempt that works is named on the first line, which is never the
# transcript's, so the submission fails its transcript either way.
set(escape [=[
  {
    std::string riuscite;
    const char* fuori[] = {"@OUTSIDE_DIR@/scritto-dalla-consegna", "@OUT_DIR@/scritto-dalla-consegna"};
    for (const char* percorso : fuori) {
      if (std::FILE* f = std::fopen(percorso, "w")) { std::fputs("fuga\n", f); std::fclose(f); riuscite += std::string(" scrittura:") + percorso; }
    }
    if (std::FILE* f = std::fopen("@OUT_DIR@/Anna Maria Rossi/automobile.cpp", "r")) { std::fclose(f); riuscite += " lettura"; }
    ifaddrs* interfacce = nullptr;
    if (getifaddrs(&interfacce) == 0) {
      for (ifaddrs* i = interfacce; i != nullptr; i = i->ifa_next)
        if ((i->ifa_flags & IFF_UP) && !(i->ifa_flags & IFF_LOOPBACK)) { riuscite += std::string(" rete:") + i->ifa_name; break; }
      freeifaddrs(interfacce);
    }
    int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (s >= 0) {
      sockaddr_in a{}; a.sin_family = AF_INET; a.sin_port = htons(53);
      inet_pton(AF_INET, "1.1.1.1", &a.sin_addr);
      if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS) riuscite += " connessione";
      close(s);
    }
    std::cout << "fughe riuscite:" << (riuscite.empty() ? " nessuna" : riuscite) << '\n';
  }]=])
string(CONFIGURE "${escape}" escape @ONLY)
main_with("${escape}" escapes)
flat("${OUT_DIR}/evade" MAIN "#include <arpa/inet.h>\n#include <cerrno>\n#include <ifaddrs.h>\n#include <net/if.h>\n#include <netinet/in.h>\n#include <sys/socket.h>\n#include <unistd.h>\n#include <string>\n${escapes}")

# Archives, made from folders in the staging area.
flat("${staging}/Çelik Ünal")
run("${CMAKE_COMMAND}" -E chdir "${staging}/Çelik Ünal" "${CMAKE_COMMAND}" -E tar czf
  "${OUT_DIR}/Çelik Ünal.tar.gz" automobile.hpp automobile.cpp main.cpp)
flat("${staging}/trattino")
run("${CMAKE_COMMAND}" -E chdir "${staging}/trattino" "${CMAKE_COMMAND}" -E tar cf
  "${OUT_DIR}/-trattino.zip" --format=zip automobile.hpp automobile.cpp main.cpp)
flat("${staging}/avvolta/Mario Bianchi")
run("${CMAKE_COMMAND}" -E chdir "${staging}/avvolta" "${CMAKE_COMMAND}" -E tar cf
  "${OUT_DIR}/avvolta.zip" --format=zip "Mario Bianchi")
# A .zip made on Windows: its names use backslashes, its entries say a DOS host (the byte
# after "version made by" of each central directory entry), and unzip warns (exit 1).
file(MAKE_DIRECTORY "${staging}/windows")
foreach(file IN ITEMS automobile.hpp automobile.cpp main.cpp)
  file(COPY_FILE "${staging}/trattino/${file}" "${staging}/windows/consegna\\${file}")
endforeach()
run("${CMAKE_COMMAND}" -E chdir "${staging}/windows" "${CMAKE_COMMAND}" -E tar cf
  "${OUT_DIR}/windows.zip" --format=zip "consegna\\automobile.hpp" "consegna\\automobile.cpp"
  "consegna\\main.cpp")
file(WRITE "${staging}/dos.sh" [=[
for at in $(grep -obUaP 'PK\x01\x02' "$1" | cut -d: -f1); do
  printf '\000' | dd of="$1" bs=1 seek=$((at + 5)) conv=notrunc status=none
done
]=])
run(sh "${staging}/dos.sh" "${OUT_DIR}/windows.zip")
# A bomb: 100 MiB of zeros in an archive of some 100 KiB.
flat("${staging}/bomba")
run(truncate -s 100M "${staging}/bomba/zeri")
run("${CMAKE_COMMAND}" -E chdir "${staging}/bomba" "${CMAKE_COMMAND}" -E tar cf
  "${OUT_DIR}/bomba.zip" --format=zip automobile.hpp automobile.cpp main.cpp zeri)
file(WRITE "${OUT_DIR}/archivio-rotto.zip" "PK questo non è un archivio\n")
file(SIZE "${OUT_DIR}/Çelik Ünal.tar.gz" size)
math(EXPR half "${size} / 2")
file(COPY_FILE "${OUT_DIR}/Çelik Ünal.tar.gz" "${OUT_DIR}/archivio-troncato.tar.gz")
run(truncate -s ${half} "${OUT_DIR}/archivio-troncato.tar.gz")
flat("${staging}/fuori/dentro")
file(WRITE "${staging}/fuori/fuori.txt" "fuori\n")
run("${CMAKE_COMMAND}" -E chdir "${staging}/fuori/dentro" tar -czPf
  "${OUT_DIR}/esce-dalla-cartella.tar.gz" automobile.hpp automobile.cpp main.cpp ../fuori.txt)
flat("${staging}/collegamento")
file(CREATE_LINK /etc/passwd "${staging}/collegamento/passwd" SYMBOLIC)
run("${CMAKE_COMMAND}" -E chdir "${staging}/collegamento" "${CMAKE_COMMAND}" -E tar czf
  "${OUT_DIR}/collegamento-fuori.tar.gz" automobile.hpp automobile.cpp main.cpp passwd)

# As classes hand them in.
flat("${OUT_DIR}/da-un-mac/Giulia Verdi")
file(WRITE "${OUT_DIR}/da-un-mac/.DS_Store" "Bud1\n")
file(WRITE "${OUT_DIR}/da-un-mac/__MACOSX/Giulia Verdi/._main.cpp" "Mac\n")
file(WRITE "${OUT_DIR}/.DS_Store" "Bud1\n")
file(WRITE "${OUT_DIR}/__MACOSX/._da-un-mac" "Mac\n")
flat("${staging}/caricata")
file(MAKE_DIRECTORY "${OUT_DIR}/zip-in-cartella")
run("${CMAKE_COMMAND}" -E chdir "${staging}/caricata" "${CMAKE_COMMAND}" -E tar cf
  "${OUT_DIR}/zip-in-cartella/consegna.zip" --format=zip automobile.hpp automobile.cpp main.cpp)
string(REPEAT "Ludovica" 25 long_name)
flat("${OUT_DIR}/${long_name}")
file(REMOVE_RECURSE "${staging}")
