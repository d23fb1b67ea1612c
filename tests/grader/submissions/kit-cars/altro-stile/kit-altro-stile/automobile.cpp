/*
 * Implements a car that keeps its fuel between 0 and 45 litres and its gear at most 5, printing
 * through C stdio. A refused change prints a message and leaves the car as it was.
 */
#include "Automobile.h"

#include <cstdio>

Automobile::Automobile(std::string m, std::string c, int n)
    : marca(m), colore(c), numero(n), marcia(0), serbatoio(0), livelloMassimo(45),
      motoreAcceso(false) {}

int Automobile::SetSerbatoio(int litri) {
    // Summed as long long so that no int amount overflows the check: from 40 litres, 5 more gives
    // 45 and is stored, 6 more is refused.
    long long nuovo = (long long)serbatoio + litri;
    if (nuovo > livelloMassimo) {
        // puts adds the line end itself, unlike the printf calls.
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
    // Covers neutral too, so a shift down never brings a moving gear back to 0.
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
