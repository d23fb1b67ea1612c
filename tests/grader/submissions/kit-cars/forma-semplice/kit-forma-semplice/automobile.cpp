/*
 * Implements a car whose methods change its fuel, gear and engine flag, and whose messages and
 * report go to std::cout. MostraStato only reads what the other methods have set.
 */
#include "automobile.hpp"

#include <iostream>

Automobile::Automobile(const char* unaMarca, const char* unColore, std::int32_t unNumero)
    : marca(unaMarca), colore(unColore), numero(unNumero) {}

long Automobile::SetSerbatoio(std::int32_t litri) {
    if (serbatoio + litri < livelloMassimo) {
        // Stored only once the check has passed, so a refused amount leaves the level alone.
        serbatoio = serbatoio + litri;
        return 0;
    }
    std::cout << "Il carburante eccede il livello massimo " << std::endl;
    return -1;
}

float Automobile::GetSerbatoio() const { return static_cast<float>(serbatoio); }

void Automobile::SaliMarcia() {
    // In fifth the gear stays put, and the message has no line end, so whatever is written next
    // continues that line.
    if (marcia < 5) marcia = marcia + 1;
    else std::cout << "Sei in quinta marcia";
}

void Automobile::ScalaMarcia() {
    // From gear 0 this takes the else branch, as from 1.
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
