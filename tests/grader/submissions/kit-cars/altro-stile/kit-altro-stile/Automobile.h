/*
 * Declares a car that owns copies of its brand and colour, and whose fuel, gear and engine change
 * only through its methods.
 */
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
