/*
 * Declares a car that holds its brand and colour as plain char pointers and starts in gear 0 with
 * no fuel and the engine off.
 */
#pragma once

#include <cstdint>

class Automobile {
public:
    Automobile(char* unaMarca, char* unColore, std::int32_t unNumero);
    long SetSerbatoio(std::int32_t litri);
    float GetSerbatoio() const;
    void SaliMarcia();
    void ScalaMarcia();
    void AvviaMotore();
    void MostraStato() const;

private:
    char* marca;
    char* colore;
    std::int32_t numero;
    std::int32_t marcia = 0;
    std::int32_t serbatoio = 0;
    std::int32_t livelloMassimo = 45;
    bool motoreAcceso = false;
};
