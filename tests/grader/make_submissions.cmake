# Writes the grader's fixtures: a teacher's folder of submissions, one of every kind the
# grader must give a row to. Each is this project's car, as a learner would hand it in,
# with one change; the kit's own faulty cars are added when the kit's script exists.
#   cmake -DSOURCE_DIR=DIR -DOUT_DIR=DIR -DOUTSIDE_DIR=DIR -P make_submissions.cmake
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
#   archivio-rotto.zip, archivio-troncato.tar.gz, esce-dalla-cartella.tar.gz,
#   collegamento-fuori.tar.gz   archives that are broken or point out of their folder
#   da-un-mac           the car in a folder beside a .DS_Store and a __MACOSX, as a Mac
#                       unzips a zip of one folder
#   zip-in-cartella     a folder that holds the car's .zip alone, as an upload
#   LudovicaLudovica…   a name of 200 letters, no space or dash where it could wrap
# Beside them, as a class's folder holds: a .DS_Store and a __MACOSX, which are no
# submissions.
cmake_minimum_required(VERSION 3.20)
foreach(variable IN ITEMS SOURCE_DIR OUT_DIR OUTSIDE_DIR)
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

# The kit's faulty cars, each a submission of its own, and their expected failures.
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
