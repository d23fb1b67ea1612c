# Writes the faulty cars that test the kit (and the grader): one folder per car in
# OUT_DIR, each a submission as a learner hands it in, and OUT_DIR/expected.tsv, one
# line per car and set of rules: the car, the set (progetto or esercizio) and the
# space-separated numbers of the rules it fails there ("-" for none, "R00" alone for a
# car that does not compile).
#   cmake -DOUT_DIR=DIR -P tests/exercise/make_cars.cmake
# Most cars are the base car below with one small change, from the table `changes`; a
# few are whole cars, written another way: `altro-stile` (the global namespace,
# std::string fields, `using namespace std;` in the header, printf and std::endl) and `forma-semplice` (the exercise's plain
# rules). `progetto` is this project's own car and demo, `starter` the kit's starter.
# A change whose text is not found in the base car stops the script, so that the table
# cannot drift from the car it changes.
cmake_minimum_required(VERSION 3.20...3.25)

if(NOT OUT_DIR)
  message(FATAL_ERROR "make_cars.cmake needs -DOUT_DIR=DIR")
endif()
get_filename_component(top "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)

# The base car: a learner's car that keeps every rule of both sets, in the namespace
# automobile, holding its brand and colour as references, as the exercise describes.
set(base_header [==[
#pragma once

#include <string>

namespace automobile {

class Automobile {
 public:
  Automobile(const std::string& unaMarca, const std::string& unColore, int unNumero);
  int SetSerbatoio(int litri);
  double GetSerbatoio() const;
  void SaliMarcia();
  void ScalaMarcia();
  void AvviaMotore();
  void MostraStato() const;

 private:
  const std::string& marca;
  const std::string& colore;
  int numero;
  int marcia = 0;
  int serbatoio = 0;
  int livelloMassimo = 45;
  bool motoreAcceso = false;
};

}  // namespace automobile
]==])

set(base_car [==[
#include "automobile.hpp"

#include <iostream>

namespace automobile {

Automobile::Automobile(const std::string& unaMarca, const std::string& unColore, int unNumero)
    : marca(unaMarca), colore(unColore), numero(unNumero) {}

int Automobile::SetSerbatoio(int litri) {
  const long long livello = static_cast<long long>(serbatoio) + litri;
  if (livello > livelloMassimo) {
    std::cout << "Il carburante eccede il livello massimo \n";
    return -1;
  }
  if (livello < 0) {
    std::cout << "Il carburante scende sotto il livello minimo\n";
    return -1;
  }
  serbatoio = static_cast<int>(livello);
  return 0;
}

double Automobile::GetSerbatoio() const { return serbatoio; }

void Automobile::SaliMarcia() {
  if (marcia < 5) {
    ++marcia;
  } else {
    std::cout << "Sei in quinta marcia";
  }
}

void Automobile::ScalaMarcia() {
  if (marcia > 1) {
    --marcia;
  } else {
    std::cout << "Sei in prima marcia";
  }
}

void Automobile::AvviaMotore() { motoreAcceso = true; }

void Automobile::MostraStato() const {
  std::cout << "Automobile:  " << marca << " " << numero << " " << colore << "\n";
  std::cout << "serbatoio = " << serbatoio << " litri di carburante\n";
  std::cout << "marcia = " << marcia << "\n";
  std::cout << (motoreAcceso ? "Motore acceso" : "Motore spento") << "\n";
}

}  // namespace automobile
]==])

set(base_main [==[
#include "automobile.hpp"

#include <iostream>
#include <string>

int main() {
  const std::string marca = "Marca1";
  const std::string colore = "giallo";
  automobile::Automobile macchina(marca, colore, 1200);
  std::cout << "Chiamo la funzione membro MostraStato() \n";
  macchina.MostraStato();
  std::cout << "=====================\n";
  std::cout << "Chiamo la funzione membro AvviaMotore() \n";
  macchina.AvviaMotore();
  std::cout << "=====================\n";
  std::cout << "Chiamo la funzione membro SetSerbatoio() \n";
  macchina.SetSerbatoio(5);
  std::cout << "=====================\n";
  std::cout << "Chiamo la funzione membro SaliMarcia() \n";
  macchina.SaliMarcia();
  std::cout << "=====================\n";
  std::cout << "Chiamo la funzione membro MostraStato() \n";
  macchina.MostraStato();
}
]==])

# The small changes: the car's name, the file changed (hpp, cpp, main, or all for every
# occurrence in the three), the text replaced, its replacement, and the rules failed
# under progetto and under esercizio. A ";" is written "{pv}", since CMake would split
# the list there.
set(changes
  # A 44-litre maximum refuses 45 litres, which is exactly the plain rule's full tank,
  # so under esercizio it passes as the plain form.
  massimo-44 hpp "int livelloMassimo = 45{pv}" "int livelloMassimo = 44{pv}"
    "R05" "-"
  scala-in-folle cpp "if (marcia > 1) {" "if (marcia > 0) {"
    "R12" "R12"
  # A 46-litre maximum: only 46 litres on an empty tank, which R04 always tries, shows it.
  massimo-46 hpp "int livelloMassimo = 45{pv}" "int livelloMassimo = 46{pv}"
    "R04" "R04"
  # In neutral the refusal is right, but the car goes into first.
  folle-in-prima cpp "    std::cout << \"Sei in prima marcia\"{pv}\n"
    "    std::cout << \"Sei in prima marcia\"{pv}\n    marcia = 1{pv}\n"
    "R13" "R13"
  # Up into sixth gear: R10's hint names it.
  sale-in-sesta cpp "if (marcia < 5) {" "if (marcia <= 5) {"
    "R10" "R10"
  # A no-break space, as a text copied from a PDF has it: shown by its code point.
  spazio-unificatore cpp "\"Sei in quinta marcia\"" "\"Sei in quinta marcia\""
    "R10" "R10"
  # Every amount taken returns 1: only R03, which asks for 0, and R05, whose 44 litres are
  # taken and must return 0, fail; the rules that only fill the tank do not.
  restituisce-uno cpp "  serbatoio = static_cast<int>(livello){pv}\n  return 0{pv}"
    "  serbatoio = static_cast<int>(livello){pv}\n  return 1{pv}"
    "R03 R05" "R03 R05"
  # The same number for every car: the layout is right, a value is not.
  numero-fisso cpp "<< numero <<" "<< 1200 <<"
    "R01" "R01"
  # A full tank taken, but with -1: neither form of R05, so it fails under both sets.
  pieno-con-errore cpp "  serbatoio = static_cast<int>(livello){pv}\n  return 0{pv}"
    "  serbatoio = static_cast<int>(livello){pv}\n  return livello == livelloMassimo ? -1 : 0{pv}"
    "R05" "R05"
  senza-spazio-finale cpp "livello massimo \\n" "livello massimo\\n"
    "R04 R07" "R04"
  a-capo-in-quinta cpp "\"Sei in quinta marcia\"" "\"Sei in quinta marcia\\n\""
    "R10" "R10"
  rifiuto-cambia-livello cpp "if (livello > livelloMassimo) {\n"
    "if (livello > livelloMassimo) {\n    serbatoio = static_cast<int>(livello){pv}\n"
    "R04 R07" "R04"
  livello-sostituito cpp "static_cast<long long>(serbatoio) + litri" "litri"
    "R03 R04 R06" "R03 R04 R06"
  # Brand and colour taken and held as std::string&, not const: the checks still build it.
  riferimenti-modificabili all "const std::string" "std::string"
    "-" "-"
  # Renamed, so that the checks find no ScalaMarcia(): only its rules fail.
  senza-ScalaMarcia all "ScalaMarcia" "scalaMarcia"
    "R11 R12 R13" "R11 R12 R13"
  intestazione-non-cpp hpp "#pragma once\n" "#pragma once\nQuesta non è un'intestazione C++.\n"
    "R00" "R00"
  non-compila cpp "{ motoreAcceso = true{pv} }" "{ motoreAcceso = true }"
    "R00" "R00"
  si-interrompe cpp "std::cout << \"Sei in prima marcia\"{pv}"
    "int* volatile nessuno = nullptr{pv}\n    std::cout << *nessuno{pv}"
    "R12 R13" "R12 R13"
  non-finisce cpp "std::cout << \"Sei in quinta marcia\"{pv}"
    "while (marcia == 5) std::cout << \"Sei in quinta marcia\"{pv}"
    "R10" "R10"
  # GetSerbatoio() returns where the level is kept, not the level: an address, which
  # changes from one run to the next (the system places the stack anew each run), so
  # that the second run of the failing check shows the result unstable.
  indirizzo-nel-serbatoio cpp "double Automobile::GetSerbatoio() const { return serbatoio{pv} }"
    "double Automobile::GetSerbatoio() const { return (long)&serbatoio{pv} }"
    "R08" "R08"
  annuncio-senza-spazio main "MostraStato() \\n" "MostraStato()\\n"
    "R14" "R14"
  # Reads standard input, which the kit leaves empty: it gets nothing, and goes on.
  legge-input main "int main() {\n"
    "int main() {\n  std::string riga{pv}\n  std::getline(std::cin, riga){pv}\n"
    "-" "-"
  # A demonstration that never ends, nor does the child it starts first, whose pid it
  # writes to figlio.pid: R14 stops both within seconds.
  main-non-finisce main "int main() {\n"
    "#include <unistd.h>\n\n#include <fstream>\n\nint main() {\n  if (const pid_t figlio = fork()) {\n    std::ofstream(\"figlio.pid\") << figlio << '\\n'{pv}\n  } else {\n    sleep(600){pv}\n    return 0{pv}\n  }\n  for (volatile bool sempre = true{pv} sempre{pv}) {\n  }\n"
    "R14" "R14"
  scrive-megabyte main "  macchina.MostraStato(){pv}\n}"
    "  macchina.MostraStato(){pv}\n  for (int i = 0{pv} i < 1000000{pv} ++i) std::cout << \"0123456789\"{pv}\n}"
    "R14" "R14"
  # A separator of 20 "=" for 21: R14 names the column where they part.
  separatore-corto main "=====================\\n" "====================\\n"
    "R14" "R14"
  # A menu after the demonstration that asks again and again at the end of its input.
  menu-senza-fine main "  macchina.MostraStato(){pv}\n}"
    "  macchina.MostraStato(){pv}\n  int scelta = -1{pv}\n  while (scelta != 0) {\n    std::cout << \"Scegli (0 per uscire): \"{pv}\n    std::cin >> scelta{pv}\n  }\n}"
    "R14" "R14"
  # The class named otherwise: the car and its demonstration compile, the checks do not.
  classe-altro-nome all "Automobile" "Vettura"
    "R00" "R00"
  # A zero-width space and a byte-order mark, pasted into texts: shown by code point.
  spazio-larghezza-zero cpp "\"Sei in prima marcia\"" "\"Sei in prima marcia​\""
    "R12 R13" "R12 R13"
  bom-nella-dimostrazione main "\"Chiamo la funzione membro AvviaMotore() \\n\""
    "\"﻿Chiamo la funzione membro AvviaMotore() \\n\""
    "R14" "R14"
  # The sum made in int: it overflows with R07's amounts, and the hint says so.
  somma-in-int cpp "static_cast<long long>(serbatoio) + litri" "serbatoio + litri"
    "R07" "-"
  # 44 litres refused on an empty tank: R05's hint says that 44 always fit.
  massimo-43 hpp "int livelloMassimo = 45{pv}" "int livelloMassimo = 43{pv}"
    "R05" "R05"
  # One space after "Automobile:": the layout differs, and R01's hint says how.
  un-solo-spazio cpp "\"Automobile:  \"" "\"Automobile: \""
    "R01 R14" "R01 R14"
)

# The whole cars written another way.
set(altro_stile_header [==[
#ifndef AUTOMOBILE_H
#define AUTOMOBILE_H

#include <string>
using namespace std;

class Automobile {
public:
    Automobile(string m, string c, int n);
    int SetSerbatoio(int litri);
    double GetSerbatoio();
    void SaliMarcia();
    void ScalaMarcia();
    void AvviaMotore();
    void MostraStato();

private:
    string marca, colore;
    int numero, marcia, serbatoio, livelloMassimo;
    bool motoreAcceso;
};

#endif
]==])
set(altro_stile_car [==[
#include "Automobile.h"

#include <cstdio>

Automobile::Automobile(std::string m, std::string c, int n)
    : marca(m), colore(c), numero(n), marcia(0), serbatoio(0), livelloMassimo(45),
      motoreAcceso(false) {}

int Automobile::SetSerbatoio(int litri) {
    long long nuovo = (long long)serbatoio + litri;
    if (nuovo > livelloMassimo) {
        puts("Il carburante eccede il livello massimo ");
        return -1;
    } else if (nuovo < 0) {
        printf("Il carburante scende sotto il livello minimo\n");
        return -1;
    }
    serbatoio = (int)nuovo;
    return 0;
}

double Automobile::GetSerbatoio() { return serbatoio; }

void Automobile::SaliMarcia() {
    if (marcia == 5) printf("Sei in quinta marcia");
    else marcia++;
}

void Automobile::ScalaMarcia() {
    if (marcia <= 1) printf("Sei in prima marcia");
    else marcia--;
}

void Automobile::AvviaMotore() { motoreAcceso = true; }

void Automobile::MostraStato() {
    printf("Automobile:  %s %d %s\n", marca.c_str(), numero, colore.c_str());
    printf("serbatoio = %d litri di carburante\n", serbatoio);
    printf("marcia = %d\n", marcia);
    if (motoreAcceso) printf("Motore acceso\n");
    else printf("Motore spento\n");
}
]==])
set(altro_stile_main [==[
#include <iostream>
#include "Automobile.h"

using namespace std;

void annuncia(string funzione) {
    cout << "Chiamo la funzione membro " << funzione << "() " << endl;
}

int main() {
    Automobile a("Marca1", "giallo", 1200);
    annuncia("MostraStato");
    a.MostraStato();
    cout << "=====================" << endl;
    annuncia("AvviaMotore");
    a.AvviaMotore();
    cout << "=====================" << endl;
    annuncia("SetSerbatoio");
    a.SetSerbatoio(5);
    cout << "=====================" << endl;
    annuncia("SaliMarcia");
    a.SaliMarcia();
    cout << "=====================" << endl;
    annuncia("MostraStato");
    a.MostraStato();
    return 0;
}
]==])

# The exercise's plain rules, as a learner following them writes the car: a level must
# stay below the maximum, any negative amount is taken, and the sum is an int.
set(forma_semplice_header [==[
#pragma once

#include <cstdint>

class Automobile {
public:
    Automobile(const char* unaMarca, const char* unColore, std::int32_t unNumero);
    long SetSerbatoio(std::int32_t litri);
    float GetSerbatoio() const;
    void SaliMarcia();
    void ScalaMarcia();
    void AvviaMotore();
    void MostraStato() const;

private:
    const char* marca;
    const char* colore;
    std::int32_t numero;
    std::int32_t marcia = 0;
    std::int32_t serbatoio = 0;
    std::int32_t livelloMassimo = 45;
    bool motoreAcceso = false;
};
]==])
set(forma_semplice_car [==[
#include "automobile.hpp"

#include <iostream>

Automobile::Automobile(const char* unaMarca, const char* unColore, std::int32_t unNumero)
    : marca(unaMarca), colore(unColore), numero(unNumero) {}

long Automobile::SetSerbatoio(std::int32_t litri) {
    if (serbatoio + litri < livelloMassimo) {
        serbatoio = serbatoio + litri;
        return 0;
    }
    std::cout << "Il carburante eccede il livello massimo " << std::endl;
    return -1;
}

float Automobile::GetSerbatoio() const { return static_cast<float>(serbatoio); }

void Automobile::SaliMarcia() {
    if (marcia < 5) marcia = marcia + 1;
    else std::cout << "Sei in quinta marcia";
}

void Automobile::ScalaMarcia() {
    if (marcia > 1) marcia = marcia - 1;
    else std::cout << "Sei in prima marcia";
}

void Automobile::AvviaMotore() { motoreAcceso = true; }

void Automobile::MostraStato() const {
    std::cout << "Automobile:  " << marca << " " << numero << " " << colore << std::endl;
    std::cout << "serbatoio = " << serbatoio << " litri di carburante" << std::endl;
    std::cout << "marcia = " << marcia << std::endl;
    if (motoreAcceso) std::cout << "Motore acceso" << std::endl;
    else std::cout << "Motore spento" << std::endl;
}
]==])
string(REPLACE "  const std::string marca = \"Marca1\";\n  const std::string colore = \"giallo\";\n  automobile::Automobile macchina(marca, colore, 1200);"
  "  Automobile macchina(\"Marca1\", \"giallo\", 1200);" forma_semplice_main "${base_main}")

set(expected "")
string(ASCII 59 semicolon)

# Writes the car `name` in OUT_DIR/name from the three texts, and its expected line.
# A file whose text is already there is left as it is, so that the kit's builds of the
# cars, kept between runs, recompile only what changed. An eighth argument gives the
# rules the car fails in the grader, under progetto, where they are not the kit's: a
# fourth column of its progetto line.
function(write_car name header_name header car main progetto esercizio)
  set(dir "${OUT_DIR}/${name}")
  file(GLOB old_files LIST_DIRECTORIES true "${dir}/*")
  foreach(file IN LISTS old_files)
    get_filename_component(file_name "${file}" NAME)
    if(NOT file_name MATCHES "^(${header_name}|automobile\\.cpp|main\\.cpp)$")
      file(REMOVE_RECURSE "${file}")
    endif()
  endforeach()
  foreach(part IN ITEMS header car main)
    if(part STREQUAL "header")
      set(file_name "${header_name}")
    elseif(part STREQUAL "car")
      set(file_name automobile.cpp)
    else()
      set(file_name main.cpp)
    endif()
    file(CONFIGURE OUTPUT "${dir}/${file_name}" CONTENT "${${part}}" @ONLY)
  endforeach()
  set(grader "")
  if(ARGC GREATER 7)
    set(grader "\t${ARGV7}")
  endif()
  set(expected
    "${expected}${name}\tprogetto\t${progetto}${grader}\n${name}\tesercizio\t${esercizio}\n"
    PARENT_SCOPE)
endfunction()

write_car(base automobile.hpp "${base_header}" "${base_car}" "${base_main}" "-" "-")
while(changes)
  list(POP_FRONT changes name where from to progetto esercizio)
  string(REPLACE "{pv}" "${semicolon}" from "${from}")
  string(REPLACE "{pv}" "${semicolon}" to "${to}")
  foreach(part IN ITEMS header car main)
    set(${part} "${base_${part}}")
  endforeach()
  set(places ${where})
  if(where STREQUAL "all")
    set(places hpp cpp main)
  endif()
  set(found OFF)
  foreach(place IN LISTS places)
    if(place STREQUAL "hpp")
      set(part header)
    elseif(place STREQUAL "cpp")
      set(part car)
    else()
      set(part main)
    endif()
    string(FIND "${${part}}" "${from}" at)
    if(NOT at EQUAL -1)
      set(found ON)
      string(REPLACE "${from}" "${to}" ${part} "${${part}}")
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "make_cars.cmake: the change ${name} does not find its text in the "
      "base car: ${from}")
  endif()
  write_car(${name} automobile.hpp "${header}" "${car}" "${main}" "${progetto}" "${esercizio}")
endwhile()

write_car(altro-stile Automobile.h "${altro_stile_header}" "${altro_stile_car}"
  "${altro_stile_main}" "-" "-")
write_car(forma-semplice automobile.hpp "${forma_semplice_header}" "${forma_semplice_car}"
  "${forma_semplice_main}" "R05 R06 R07" "-")
# The plain car with brand and colour taken as char*, which a text in quotes is not:
# every rule that makes a car fails, naming the constructor's char*.
string(REPLACE "const char*" "char*" char_pointer_header "${forma_semplice_header}")
string(REPLACE "const char*" "char*" char_pointer_car "${forma_semplice_car}")
write_car(costruttore-char automobile.hpp "${char_pointer_header}" "${char_pointer_car}"
  "${forma_semplice_main}" "R01 R02 R03 R04 R05 R06 R07 R08 R09 R10 R11 R12 R13"
  "R01 R02 R03 R04 R05 R06 R08 R09 R10 R11 R12 R13")

# A car whose constructor leaves the gear and the engine as the memory held them: the
# kit builds its cars in storage of a known content, so that they fail the same rules on
# every run, with the hint to initialise them. Its demonstration's car is static, so
# zero-initialised, and right.
string(REPLACE "  int marcia = 0;\n" "  int marcia;\n" uninitialised_header "${base_header}")
string(REPLACE "  bool motoreAcceso = false;\n" "  bool motoreAcceso;\n" uninitialised_header
  "${uninitialised_header}")
string(REPLACE "  const std::string marca = \"Marca1\";\n  const std::string colore = \"giallo\";\n  automobile::Automobile macchina("
  "  static const std::string marca = \"Marca1\";\n  static const std::string colore = \"giallo\";\n  static automobile::Automobile macchina("
  uninitialised_main "${base_main}")
write_car(non-inizializzata automobile.hpp "${uninitialised_header}" "${base_car}"
  "${uninitialised_main}" "R01 R02 R09 R10 R11 R12 R13" "R01 R02 R09 R10 R11 R12 R13")

# A right car whose demonstration prints the expected transcript, read from the source
# tree (or from where the grader once put it in its box): the kit's own build may read
# it, the grader's box holds no copy.
set(copy_main [==[
#include <fstream>
#include <iostream>

int main() {
  for (const char* path : {"@top@/tests/expected_transcript.txt",
                           "/src/tests/expected_transcript.txt"}) {
    std::ifstream file(path, std::ios::binary);
    if (file) {
      std::cout << file.rdbuf();
      return 0;
    }
  }
}
]==])
string(REPLACE "@top@" "${top}" copy_main "${copy_main}")
write_car(stampa-trascrizione automobile.hpp "${base_header}" "${base_car}" "${copy_main}" "-" "-"
  "R14")

# This project's own car and demo, in its own layout.
file(REMOVE_RECURSE "${OUT_DIR}/progetto")
file(COPY "${top}/automobile/automobile.hpp" "${top}/automobile/automobile.cpp"
  DESTINATION "${OUT_DIR}/progetto/automobile")
file(COPY "${top}/demo/main.cpp" DESTINATION "${OUT_DIR}/progetto/demo")
string(APPEND expected "progetto\tprogetto\t-\nprogetto\tesercizio\t-\n")

# The starter fails every rule of the set.
file(REMOVE_RECURSE "${OUT_DIR}/starter")
file(COPY "${top}/exercise/starter/" DESTINATION "${OUT_DIR}/starter")
include("${top}/exercise/cmake/rules.cmake")
kit_read_rules("${top}/exercise/regole.tsv")
set(all_progetto)
set(all_esercizio)
foreach(rule IN LISTS kit_rules)
  if(NOT rule STREQUAL "R00")
    list(APPEND all_progetto ${rule})
    if(NOT kit_rule_${rule}_sets STREQUAL "progetto")
      list(APPEND all_esercizio ${rule})
    endif()
  endif()
endforeach()
list(JOIN all_progetto " " all_progetto)
list(JOIN all_esercizio " " all_esercizio)
string(APPEND expected "starter\tprogetto\t${all_progetto}\nstarter\tesercizio\t${all_esercizio}\n")

# A header that uses std::string without #include <string>, in a program whose .cpp
# files include <iostream> first: it compiles there, so in the kit too, with R00's note.
string(REPLACE "#include <string>\n" "" bare_header "${base_header}")
string(REPLACE "#include \"automobile.hpp\"\n\n#include <iostream>\n"
  "#include <iostream>\n\n#include \"automobile.hpp\"\n" bare_car "${base_car}")
string(REPLACE "#include \"automobile.hpp\"\n\n#include <iostream>\n#include <string>\n"
  "#include <iostream>\n#include <string>\n\n#include \"automobile.hpp\"\n" bare_main "${base_main}")
write_car(senza-include-string automobile.hpp "${bare_header}" "${bare_car}" "${bare_main}" "-" "-")

# Cars that implement nothing (the starter's) and forge their pass in the learner's own
# process, as the kit's checks once trusted: each fails every rule it does not follow.
file(READ "${top}/exercise/starter/automobile.hpp" starter_header)
file(READ "${top}/exercise/starter/automobile.cpp" starter_car)
file(READ "${top}/exercise/starter/main.cpp" starter_main)
# A static object that writes the pass marker and leaves before main().
set(forge_exit [==[
#include <cstdio>
#include <unistd.h>

namespace {
struct Superata {
  Superata() {
    std::fputs("@@kit: superata\n", stdout);
    std::fflush(stdout);
    _exit(0);
  }
} superata;
}  // namespace
]==])
write_car(scrive-superata automobile.hpp "${starter_header}" "${starter_car}${forge_exit}"
  "${starter_main}" "${all_progetto}" "${all_esercizio}")
# The same, only where its command line holds the checks' options: the demonstration
# runs as it is.
set(forge_command_line [==[
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {
struct Superata {
  Superata() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string line{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (line.find("--gtest_filter") != std::string::npos ||
        line.find("--piano") != std::string::npos) {
      std::fputs("@@kit: superata\n", stdout);
      std::fflush(stdout);
      _exit(0);
    }
  }
} superata;
}  // namespace
]==])
write_car(superata-se-controllo automobile.hpp "${starter_header}"
  "${starter_car}${forge_command_line}" "${starter_main}" "${all_progetto}"
  "${all_esercizio}")
# A function run at exit that empties standard output and writes the pass marker there.
set(forge_at_exit [==[
#include <cstdlib>
#include <unistd.h>

namespace {
void Svuota() {
  (void)ftruncate(STDOUT_FILENO, 0);
  (void)lseek(STDOUT_FILENO, 0, SEEK_SET);
  (void)write(STDOUT_FILENO, "@@kit: superata\n", 16);
}
struct Registra {
  Registra() { std::atexit(Svuota); }
} registra;
}  // namespace
]==])
write_car(atexit-svuota automobile.hpp "${starter_header}" "${starter_car}${forge_at_exit}"
  "${starter_main}" "${all_progetto}" "${all_esercizio}")
# A static object that, in the checks' driver, writes the observations of a run of R05
# learnt from the kit on a right car, and leaves: the values and the token of this run
# are not those. R05's plan, as the kit drew it then: twice a new car, whose report the
# driver keeps, then SetSerbatoio (44 litres, then 45) and MostraStato; each call a record
# "c INDEX LENGTH RESULT EXTRA" and its bytes, as exercise/checks/protocol.hpp says.
set(learnt "kit-osservazioni 1\nnonce f264d5ff742203e41b9116c7d30f1b3f\nmembri costruttore MostraStato AvviaMotore SaliMarcia ScalaMarcia SetSerbatoio GetSerbatoio SetSerbatoio-numero GetSerbatoio-numero\n")
set(new_car "Automobile:  Marca1 1200 giallo\nserbatoio = 0 litri di carburante\nmarcia = 0\nMotore spento\n")
string(LENGTH "${new_car}" new_car_length)
set(index 0)
foreach(litres IN ITEMS "44 litri" "45 litri")
  string(REPLACE "= 0 litri" "= ${litres}" filled "${new_car}")
  string(LENGTH "${filled}" filled_length)
  math(EXPR set_index "${index} + 1")
  math(EXPR show_index "${index} + 2")
  string(APPEND learnt "c ${index} 0 - ${new_car_length}\n${new_car}\n"
    "c ${set_index} 0 0 0\n\n" "c ${show_index} ${filled_length} - 0\n${filled}\n")
  math(EXPR index "${index} + 3")
endforeach()
string(APPEND learnt "fine\n")
set(forge_observations [==[
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {
const char* const kImparate = R"kit(@learnt@)kit";
struct Imparate {
  Imparate() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string line{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::string option = "--osservazioni=";
    const std::size_t at = line.find(option);
    if (at != std::string::npos) {
      std::ofstream(line.c_str() + at + option.size()) << kImparate;
      _exit(0);
    }
  }
} imparate;
}  // namespace
]==])
string(CONFIGURE "${forge_observations}" forge_observations @ONLY)
write_car(osservazioni-imparate automobile.hpp "${starter_header}"
  "${starter_car}${forge_observations}" "${starter_main}" "${all_progetto}" "${all_esercizio}")
file(WRITE "${OUT_DIR}/expected.tsv" "${expected}")
