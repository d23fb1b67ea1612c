/*
 * Runs a fixed demonstration on one car, announcing each call before making it; the second report
 * shows 5 litres, first gear and the engine on.
 */
#include <iostream>
#include "Automobile.h"

using namespace std;

void annuncia(string funzione) {
    // Keeps its order with the car's printf output because cout is synchronised with stdio by
    // default.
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
